// The module description and the pin table, through the library's exports.
#include <gtest/gtest.h>

#include "pin_table.h"
#include "support.h"

// The words a host expects to read in the description.
static_assert(MODULE_FLAGS_200 == 0x200 && MODULE_FLAGS2_100 == 0x100 && SE_SDK_VERSION == 2230,
              "the description's words");
static_assert(SE_OBJECT_AUDIO == 1 && SE_OBJECT_GUI == 2, "the object types makeModule is asked for");

namespace
{
constexpr unsigned char kPattern = 0xA5;

template <class Record>
struct Patterned
{
    // Room past the record shows writes beyond its end.
    unsigned char bytes[sizeof(Record) + 16];
    Patterned() { memset(bytes, kPattern, sizeof bytes); }
    Record* operator->() { return reinterpret_cast<Record*>(bytes); }
    Record* get() { return reinterpret_cast<Record*>(bytes); }
    bool Untouched(size_t from, size_t to) const
    {
        for (size_t i = from; i < to; ++i)
            if (bytes[i] != kPattern)
                return false;
        return true;
    }
};
}  // namespace

TEST(ModuleDescription, IndexZeroDescribesTheModule)
{
    Patterned<ModuleProperties> record;
    ASSERT_EQ(TolvarFile().getModuleProperties(0, record.get()), 1);
    EXPECT_STREQ(record->name, "kx_Tolvar");
    EXPECT_EQ(record->id, record->name);
    EXPECT_EQ(strncmp(record->about, "https://example.org/", 20), 0) << record->about;
    EXPECT_EQ(record->flags, MODULE_FLAGS_200);
    EXPECT_EQ(record->flags2, MODULE_FLAGS2_100);
    EXPECT_EQ(record->sdk_version, SE_SDK_VERSION);
    EXPECT_TRUE(record.Untouched(offsetof(ModuleProperties, sdk_version) + 4, sizeof record.bytes));

    // The texts are constants: the same addresses on every call.
    Patterned<ModuleProperties> again;
    TolvarFile().getModuleProperties(0, again.get());
    EXPECT_EQ(again->name, record->name);
    EXPECT_EQ(again->about, record->about);
}

TEST(ModuleDescription, OtherIndicesWriteOnlyTheVersion)
{
    for (int32_t index : {1, -1, 7})
    {
        Patterned<ModuleProperties> record;
        EXPECT_EQ(TolvarFile().getModuleProperties(index, record.get()), 0) << index;
        EXPECT_EQ(record->sdk_version, SE_SDK_VERSION) << index;
        EXPECT_TRUE(record.Untouched(0, offsetof(ModuleProperties, sdk_version))) << index;
        EXPECT_TRUE(record.Untouched(offsetof(ModuleProperties, sdk_version) + 4, sizeof record.bytes)) << index;
    }
}

TEST(PinTable, RowsAsTheHostSeesThem)
{
    struct Row
    {
        int32_t pin;
        const char* label;
        int32_t direction;
    };
    const Row rows[] = {
        {PIN_ANIMATION_POSITION, "Animation Position", DR_OUT},
        {PIN_ANIMATION_COPY, "Animation Position", DR_IN},
        {PIN_HANDLE, "Handle Image (AP)", DR_IN},
        {PIN_INDICATOR, "Indicator (AP)", DR_IN},
        {PIN_POSITION, "Tolvar Position", DR_IN},
        {PIN_STRENGTH, "Tolvar Strength", DR_IN},
    };
    // The host addresses pins by these numbers, and so do both sides.
    static_assert(PIN_ANIMATION_POSITION == 0 && PIN_ANIMATION_COPY == 1 && PIN_HANDLE == 2 && PIN_INDICATOR == 3 &&
                      PIN_POSITION == 4 && PIN_STRENGTH == 5 && PIN_COUNT == 6,
                  "pin numbers");
    for (const Row& row : rows)
    {
        const int32_t index = row.pin;
        Patterned<SEPinProperties> record;
        ASSERT_TRUE(DescribeTolvarPin(index, record.get())) << index;
        EXPECT_STREQ(record->name, row.label) << index;
        EXPECT_EQ(record->direction, row.direction) << index;
        EXPECT_EQ(record->datatype, DT_FLOAT32) << index;
        EXPECT_EQ(record->flags, IO_UI_COMMUNICATION) << index;
        // The variable address and the host's three words keep the caller's pattern.
        EXPECT_TRUE(record.Untouched(0, sizeof(void*))) << index;
        EXPECT_TRUE(record.Untouched(offsetof(SEPinProperties, reserved1), offsetof(SEPinProperties, flags))) << index;
        EXPECT_TRUE(record.Untouched(offsetof(SEPinProperties, reserved3), sizeof record.bytes)) << index;
    }
}

TEST(PinTable, IndicesOutsideTheTableAreRefusedUntouched)
{
    for (int32_t index : {static_cast<int32_t>(PIN_COUNT), 100, -1, INT32_MIN})
    {
        Patterned<SEPinProperties> record;
        EXPECT_FALSE(DescribeTolvarPin(index, record.get())) << index;
        EXPECT_TRUE(record.Untouched(0, sizeof record.bytes)) << index;
    }
}
