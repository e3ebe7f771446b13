// Text that is bytes: a path, or what a module printed, need not be UTF-8.
// The reports carry such bytes as they are, in the escape each format
// allows (docs/modhost.md, "JSON and JUnit files"): Utf8SequenceAt and
// IsUtf8 tell UTF-8 from other bytes, JsonQuoted and XmlEscaped write a
// text for each format, and JsonText writes a whole JSON value with them.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The length of the UTF-8 sequence that starts at `at`: 1 to 4, or 0 where
// the byte there starts none (a stray byte, an overlong form, a surrogate,
// beyond U+10FFFF, cut short).
size_t Utf8SequenceAt(const std::string& text, size_t at);
bool IsUtf8(const std::string& text);

// `text` as a quoted JSON string: UTF-8 as it is, '"', '\' and control
// characters escaped, and each byte that is not part of UTF-8 as \udcXX
// (U+DC80 to U+DCFF), the form Python's surrogateescape reads back as the
// byte, so that a path survives the report.
std::string JsonQuoted(const std::string& text);

// `text` for XML: markup characters as entities, control characters
// (except newline and tab) as spaces, and each byte that is not part of
// UTF-8 as the text "\xNN", which XML can hold where the byte cannot.
std::string XmlEscaped(const std::string& text);

// A JSON value's text, as nlohmann's dump gives it, but with every string
// that is not UTF-8 written by JsonQuoted instead of being refused.
template <class Json>
std::string JsonText(Json value, int indent = -1)
{
    // Each such string is replaced by a marker nothing else in the text
    // can hold, and the marker's JSON text by the string's.
    std::vector<std::string> kept;
    const std::string mark = "\x01kx-bytes-";
    struct Walk
    {
        std::vector<std::string>& kept;
        const std::string& mark;
        void operator()(Json& node)
        {
            if (node.is_string())
            {
                const std::string& text = node.template get_ref<const std::string&>();
                if (!IsUtf8(text))
                {
                    kept.push_back(text);
                    node = mark + std::to_string(kept.size() - 1) + "\x01";
                }
            }
            else if (node.is_structured())
                for (auto& item : node)
                    (*this)(item);
        }
    };
    Walk{kept, mark}(value);
    std::string text = value.dump(indent);
    for (size_t i = 0; i < kept.size(); ++i)
    {
        const std::string marker = "\"\\u0001kx-bytes-" + std::to_string(i) + "\\u0001\"";
        const size_t at = text.find(marker);
        if (at != std::string::npos)
            text.replace(at, marker.size(), JsonQuoted(kept[i]));
    }
    return text;
}
