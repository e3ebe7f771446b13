// The API's routes and refusals, answered without a server: requests are
// built here, handed to Api::Answer and their responses read back. The
// module's side is a session that records what it was asked and answers
// what the test says. And the answers' responses: the module's own text
// passed on as it came, or with the server's members merged into it.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serve_api.h"
#include "text_bytes.h"

namespace
{
class RecordingSession : public ServeSession
{
public:
    void Call(const json& request, Done done) override
    {
        calls.push_back(request);
        done(reply);
    }

    std::vector<json> calls;
    ServeAnswer reply = ServeAnswer::Json(json{{"pins", json::array({0, 0, 0, 0, 0.5, 0.1})}});
};

const unsigned short kPort = 8123;
const char kHost[] = "127.0.0.1:8123";

// The library's json declares its move noexcept, though clang-tidy reads
// a possible throw in what it calls; the implicit move here is as safe.
struct Answered  // NOLINT(bugprone-exception-escape)
{
    int status = 0;
    json body;
    std::string text;
    std::string allow;
};

class ApiTest : public ::testing::Test
{
protected:
    ApiTest() : api(session, "/abs/path/module.sem", "ab12") { api.SetPort(kPort); }

    Answered Send(http::verb verb, const std::string& target, const std::string& body = "",
                  const std::vector<std::pair<std::string, std::string>>& headers = {{"Host", kHost}},
                  const char* type = "application/json")
    {
        HttpRequest request{verb, target, 11};
        for (const auto& header : headers)
            request.insert(header.first, header.second);
        if (verb == http::verb::post && type)
            request.set(http::field::content_type, type);
        request.body() = body;
        request.prepare_payload();
        Answered answered;
        int calls = 0;
        api.Answer(request, [&](const ServeAnswer& answer) {
            const HttpResponse response = answer.Response(request.version(), request.keep_alive());
            ++calls;
            answered.status = static_cast<int>(response.result_int());
            answered.text = response.body();
            answered.allow = std::string(response[http::field::allow]);
            if (std::string(response[http::field::content_type]) == "application/json")
                answered.body = json::parse(response.body());
        });
        EXPECT_EQ(calls, 1) << target;
        return answered;
    }

    RecordingSession session;
    Api api;
};

TEST_F(ApiTest, ChangesReachTheSessionAsExactValues)
{
    struct Row
    {
        const char* target;
        const char* body;
        json call;
    };
    const std::vector<Row> rows = {
        {"/api/handle", R"({"value": 0.3})", {{"op", "handle"}, {"value", static_cast<double>(0.3f)}}},
        {"/api/handle", R"({"value": "nan"})", {{"op", "handle"}, {"value", "nan"}}},
        {"/api/animation", R"({"value": "-inf"})", {{"op", "animation"}, {"value", "-inf"}}},
        {"/api/detent",
         R"({"strength": 2, "position": -1})",
         {{"op", "detent"}, {"position", -1.0}, {"strength", 2.0}}},
        {"/api/report", R"({"mode": "later"})", {{"op", "report"}, {"mode", "later"}}},
        {"/api/restart", R"({})", {{"op", "restart"}}},
    };
    for (const Row& row : rows)
    {
        session.calls.clear();
        const Answered answered = Send(http::verb::post, row.target, row.body);
        EXPECT_EQ(answered.status, 200) << row.target << " " << answered.text;
        ASSERT_EQ(session.calls.size(), 1u) << row.target;
        EXPECT_EQ(session.calls[0], row.call) << row.target;
        // Every state names the module by its absolute path and its hash.
        EXPECT_EQ(answered.body["module"], "/abs/path/module.sem");
        EXPECT_EQ(answered.body["sha256"], "ab12");
    }
}

TEST_F(ApiTest, ReadsGoThroughTheSession)
{
    EXPECT_EQ(Send(http::verb::get, "/api/state").status, 200);
    EXPECT_EQ(Send(http::verb::get, "/api/curve").status, 200);
    EXPECT_EQ(Send(http::verb::get, "/api/curve?points=11").status, 200);
    const std::vector<json> calls = {
        {{"op", "state"}}, {{"op", "curve"}, {"points", 201}}, {{"op", "curve"}, {"points", 11}}};
    EXPECT_EQ(session.calls, calls);
}

TEST_F(ApiTest, TheModulesFailureIsAnsweredWithItsStatus)
{
    for (int status : {502, 503, 504})
    {
        session.reply = ServeAnswer::Error(status, "crashed (signal 11 (Segmentation fault)) during ...");
        const Answered answered = Send(http::verb::post, "/api/handle", R"({"value": 0.9})");
        EXPECT_EQ(answered.status, status);
        EXPECT_EQ(answered.body, (json{{"error", "crashed (signal 11 (Segmentation fault)) during ..."}}));
    }
}

TEST_F(ApiTest, RefusalsAreOneLineAndNeverReachTheSession)
{
    using Headers = std::vector<std::pair<std::string, std::string>>;
    struct Row
    {
        http::verb verb;
        const char* target;
        std::string body;
        Headers headers;
        const char* type;
        int status;
        const char* message;
    };
    const Headers ok = {{"Host", kHost}};
    const std::vector<Row> rows = {
        {http::verb::get,
         "/api/state",
         "",
         {{"Host", kHost}, {"Host", "evil.example"}},
         nullptr,
         400,
         "names its Host 2 times"},
        {http::verb::get, "/api/state", "", {{"Host", kHost}, {"Host", kHost}}, nullptr, 400, "names its Host 2 times"},
        {http::verb::get, "/api/state", "", {}, nullptr, 403, "Host none is not this server"},
        {http::verb::get, "/api/state", "", {{"Host", "evil.example:8123"}}, nullptr, 403, "is not this server"},
        {http::verb::get, "/api/state", "", {{"Host", "127.0.0.1"}}, nullptr, 403, "is not this server"},
        {http::verb::get,
         "/",
         "",
         {{"Host", kHost}, {"Origin", "http://evil.example"}},
         nullptr,
         403,
         "are not accepted"},
        {http::verb::post, "/api/handle", R"({"value": 0.3})", ok, "text/plain", 415, "JSON body"},
        {http::verb::post, "/api/handle", R"({"value": 0.3})", ok, nullptr, 415, "a body without a type"},
        {http::verb::post, "/api/handle", R"({"value": )", ok, "application/json", 400, "malformed JSON"},
        {http::verb::post, "/api/handle", "[1]", ok, "application/json", 400, "not an object"},
        {http::verb::post, "/api/handle", R"({"valeu": 1})", ok, "application/json", 400, "unknown field \"valeu\""},
        {http::verb::post, "/api/handle", R"({"value": 1e39})", ok, "application/json", 400, "single precision"},
        {http::verb::post, "/api/detent", R"({"position": 1})", ok, "application/json", 400,
         "missing field \"strength\""},
        {http::verb::post, "/api/report", R"({"mode": "NOW"})", ok, "application/json", 400, "not a report mode"},
        {http::verb::post, "/api/restart", R"({"now": 1})", ok, "application/json", 400, "unknown field \"now\""},
        {http::verb::post, "/api/handle", "{\"value\": 0.3, \"pad\": \"" + std::string(1100, 'x') + "\"}", ok,
         "application/json", 400, "at most 1024"},
        {http::verb::get, "/api/curve?points=1", "", ok, nullptr, 400, "from 2 to 10001"},
        {http::verb::get, "/api/curve?steps=5", "", ok, nullptr, 400, "unknown parameter \"steps\""},
        {http::verb::get, "/api/handle", "", ok, nullptr, 405, "use POST"},
        {http::verb::post, "/api/state", "{}", ok, "application/json", 405, "use GET"},
        {http::verb::delete_, "/", "", ok, nullptr, 405, "use GET"},
        {http::verb::get, "/api/nothing", "", ok, nullptr, 404, "no API request"},
        {http::verb::get, "/nothing.html", "", ok, nullptr, 404, "no page"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.target) + " " + row.body.substr(0, 30));
        const Answered answered = Send(row.verb, row.target, row.body, row.headers, row.type);
        EXPECT_EQ(answered.status, row.status) << answered.text;
        ASSERT_TRUE(answered.body.is_object()) << answered.text;
        EXPECT_EQ(answered.body.size(), 1u);
        EXPECT_NE(answered.body["error"].get<std::string>().find(row.message), std::string::npos) << answered.text;
        EXPECT_EQ(std::count(answered.text.begin(), answered.text.end(), '\n'), 1) << answered.text;
        EXPECT_EQ(!answered.allow.empty(), row.status == 405);
    }
    EXPECT_TRUE(session.calls.empty()) << session.calls.size() << " calls";
}

TEST_F(ApiTest, ThePageIsServedFromTheProgram)
{
    const Answered page = Send(http::verb::get, "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.text.find("src=\"/app.js\""), std::string::npos);
    EXPECT_EQ(Send(http::verb::get, "/app.js").status, 200);
    EXPECT_EQ(Send(http::verb::get, "/localhost:8123", "", {{"Host", "localhost:8123"}}).status, 404);
}
}  // namespace

// The module's answer reaches the response as the child wrote it, with the
// server's members merged into the text: the bytes must be those of
// parsing it, setting them and writing it again.
TEST(ServeAnswerTest, MembersAreMergedAsAParsedObjectWouldBe)
{
    struct Row
    {
        const char* text;
        json added;
    };
    const json server = {{"defaults", {{"position", 0.5}, {"strength", 0.1f}}},
                         {"ending", nullptr},
                         {"module", "/tmp/\xff\xfe dir/m.sem"},
                         {"running", true},
                         {"sha256", "ab12"},
                         {"timeout", 5.0}};
    const std::vector<Row> rows = {
        {R"({"pins":[0.5,-0.0,"nan",1e-45],"position":0.5,"report":"now","strength":0.10000000149011612,)"
         R"("trace":{"count":2,"requests":[{"a":"}\",{[","to":"host"}],"truncated":false}})",
         server},
        {"{}", server},
        {R"({"a":1})", server},
        {R"({"zz":{"nested":[{}]}})", server},
        {R"({"module":"old","x":[[],[[]]]})", {{"module", "new"}}},
        {R"({"running":false,"sha256":"cd34"})", {{"running", true}}},
        {"{\"s\":\"\\\\\\\"\xc3\xa9\\n\\u001f\"}", {{"t", "caf\xc3\xa9"}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        json parsed = json::parse(row.text);
        for (auto item = row.added.begin(); item != row.added.end(); ++item)
            parsed[item.key()] = item.value();
        const std::string merged = MergedJsonText(row.text, row.added);
        EXPECT_EQ(merged, JsonText(parsed));
        ServeAnswer answer = ServeAnswer::Text(row.text);
        answer.added = row.added;
        EXPECT_EQ(answer.Response(11, true).body(), JsonText(parsed) + "\n");
    }
}

TEST(ServeAnswerTest, TextThatIsNotTheLibrarysOwnObjectIsNotMergedByItsText)
{
    const json added = {{"module", "m"}};
    for (const char* text : {"", "[1]", "{", R"({"a":1)", R"({"a":1,})", R"({"b":1,"a":2})", R"({"a":1,"a":2})",
                             R"({"\u0061":1})", R"({"a" : 1})", R"({"a":})", R"({"a":"1})"})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(MergedJsonText(text, added), "");
    }
    // Such a text is still answered as what it holds, or as a failure when
    // it holds no object.
    ServeAnswer spaced = ServeAnswer::Text(R"({"b": 1, "a": [2]})");
    spaced.added = added;
    EXPECT_EQ(spaced.Response(11, true).body(), "{\"a\":[2],\"b\":1,\"module\":\"m\"}\n");
    ServeAnswer broken = ServeAnswer::Text("[1]");
    broken.added = added;
    const HttpResponse failed = broken.Response(11, true);
    EXPECT_EQ(failed.result_int(), 502u);
    EXPECT_EQ(json::parse(failed.body()).at("error"), "the module's session sent an answer that is not JSON");
}

TEST(ServeAnswerTest, AnAnswerWithNothingAddedPassesAsItCame)
{
    // Spacing and order included: nothing reads it on the way.
    for (const char* text : {R"({"points":3,"handle_sweep":{"handle":[0,0.5,1]}})", R"({ "x" : [1, 2] })"})
    {
        const HttpResponse response = ServeAnswer::Text(text).Response(11, false);
        EXPECT_EQ(response.body(), std::string(text) + "\n");
        EXPECT_EQ(response[http::field::content_type], "application/json");
        EXPECT_EQ(response[http::field::connection], "close");
    }
}

// The child writes a state's text directly: the bytes of the JSON the
// values make, for every kind of value and request a trace holds.
TEST(ServeJsonTest, AStatesTextIsItsJsonWritten)
{
    TraceEntry get{false, GUIHOST_GET_PIN_VALUE, 2, 0, 0.52f, 0, false, {}};
    TraceEntry set{false, GUIHOST_SET_PIN_VALUE, 0, 0, -0.0f, 0, false, {}};
    TraceEntry other{false, 999, -1, 0, 1.0f, 0, false, {}};
    TraceEntry inner{true, GUI_PIN_VALUE_CHANGED, 0, 0, 0.0f, -3, true, {get}};
    TraceEntry outer{true, GUI_PIN_VALUE_CHANGED, 2, 0, 0.0f, 1, true, {get, set, inner, other}};
    TraceEntry nan_write{false, GUIHOST_SET_PIN_VALUE, 1, 0, std::nanf(""), 0, false, {}};
    struct Row
    {
        DetentState state;
        const Trace* trace;
    };
    const Trace empty;
    const Trace full{{outer, nan_write, {true, 12345, 7, 0, 0.0f, 0, false, {}}}, 9, true, 3};
    const std::vector<Row> rows = {
        {{{0.5f, 0.5f, 0.52f, 1.0f, 0.5f, 0.1f}, ReportMode::AtOnce}, nullptr},
        {{{std::nanf(""), INFINITY, -INFINITY, -0.0f, 3.4028235e38f, 1e-45f}, ReportMode::Later}, &empty},
        {{{0.0f, 1.0f, 2.0f, 1e10f, -7.25f, 0.3f}, ReportMode::Never}, &full},
    };
    for (const Row& row : rows)
    {
        json body = StateJson(row.state);
        if (row.trace)
            body["trace"] = TraceJson(*row.trace);
        EXPECT_EQ(StateJsonText(row.state, row.trace), JsonLine(body));
    }
}
