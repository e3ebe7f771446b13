// Properties of the detent over dense grids of positions, strengths,
// handles and animation positions, driven through the built kx_Tolvar.sem
// by a host that never reports the module's own writes back.
#include <stdint.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "pin_table.h"
#include "support.h"

namespace
{
// Deterministic on every platform: floats made from the generator's raw
// bits, not from a library distribution whose algorithm may differ.
class FloatSource
{
public:
    explicit FloatSource(uint32_t seed) : m_state(seed) {}

    // Uniform over [low, high), on a grid of 2^-24 of the span.
    float Next(float low, float high)
    {
        m_state = m_state * 1664525u + 1013904223u;
        const double unit = static_cast<double>(m_state >> 8) / 16777216.0;
        return static_cast<float>(low + (high - low) * unit);
    }

private:
    uint32_t m_state;
};

std::vector<float> Positions()
{
    std::vector<float> positions = {0.0f, 1e-6f, 0.001f, 0.1f,   0.25f,           1.0f / 3.0f, 0.5f,
                                    0.6f, 0.75f, 0.9f,   0.999f, NextBelow(1.0f), 1.0f};
    FloatSource source(17);
    for (int i = 0; i < 24; ++i)
        positions.push_back(source.Next(0.0f, 1.0f));
    return positions;
}

std::vector<float> Strengths()
{
    std::vector<float> strengths = {-0.2f, -0.05f, 0.0f, 1e-7f, 0.001f, 0.05f, 0.1f, 0.125f, 0.2f, 0.3f, 0.5f, 0.7f};
    FloatSource source(29);
    for (int i = 0; i < 16; ++i)
        strengths.push_back(source.Next(0.0f, 0.5f));
    return strengths;
}

// The smallest single at or above a double bound, and the largest at or
// below it: the first and last handles that the bound lets into the zone.
float FirstAtOrAbove(double bound)
{
    float f = static_cast<float>(bound);
    if (static_cast<double>(f) < bound)
        f = NextAbove(f);
    return f;
}

float LastAtOrBelow(double bound)
{
    float f = static_cast<float>(bound);
    if (static_cast<double>(f) > bound)
        f = NextBelow(f);
    return f;
}

// Values across [0, 1] in ascending order: an even grid, plus the singles
// on either side of each given edge, where the mapping changes branch.
std::vector<float> Sweep(const std::vector<float>& edges, int steps)
{
    std::vector<float> values;
    for (int i = 0; i <= steps; ++i)
        values.push_back(static_cast<float>(i) / static_cast<float>(steps));
    for (float edge : edges)
    {
        float below = edge, above = edge;
        values.push_back(edge);
        for (int i = 0; i < 2; ++i)
        {
            below = NextBelow(below);
            above = NextAbove(above);
            values.push_back(below);
            values.push_back(above);
        }
    }
    values.erase(std::remove_if(values.begin(), values.end(), [](float v) { return !(v >= 0.0f && v <= 1.0f); }),
                 values.end());
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

struct Pins
{
    float animation, copy, indicator;
};

class DetentProperties : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(host.Create()); }

    void Zone(float position, float strength)
    {
        host.SetPin(PIN_POSITION, position);
        host.SetPin(PIN_STRENGTH, strength);
    }

    Pins MoveHandle(float handle)
    {
        host.ChangePin(PIN_HANDLE, handle);
        host.log.clear();
        return Pins{host.Pin(PIN_ANIMATION_POSITION), host.Pin(PIN_ANIMATION_COPY), host.Pin(PIN_INDICATOR)};
    }

    float MoveAnimation(float animation)
    {
        host.ChangePin(PIN_ANIMATION_POSITION, animation);
        host.log.clear();
        return host.Pin(PIN_HANDLE);
    }

    static std::string Where(float position, float strength, const char* what, float value)
    {
        char text[128];
        snprintf(text, sizeof text, "P %.9g S %.9g %s %.9g", static_cast<double>(position),
                 static_cast<double>(strength), what, static_cast<double>(value));
        return text;
    }

    GuiHost host{TolvarFile().makeModule};
};
}  // namespace

// Inside [L, U], with the bounds in double precision, the handle gives
// exactly P with the indicator at 1; anywhere else the indicator is 0.
TEST_F(DetentProperties, TheZoneHoldsPAndTheIndicatorMarksExactlyTheZone)
{
    int inside = 0, outside = 0;
    for (float position : Positions())
        for (float strength : Strengths())
        {
            const double lower = static_cast<double>(position) - static_cast<double>(strength);
            const double upper = static_cast<double>(position) + static_cast<double>(strength);
            Zone(position, strength);
            const std::vector<float> handles = Sweep({FirstAtOrAbove(lower), LastAtOrBelow(upper), position}, 256);
            for (float handle : handles)
            {
                const Pins pins = MoveHandle(handle);
                const double h = handle;
                if (h >= lower && h <= upper)
                {
                    ++inside;
                    ASSERT_EQ(Bits(pins.animation), Bits(position)) << Where(position, strength, "handle", handle);
                    ASSERT_EQ(Bits(pins.copy), Bits(position)) << Where(position, strength, "handle", handle);
                    ASSERT_EQ(pins.indicator, 1.0f) << Where(position, strength, "handle", handle);
                }
                else
                {
                    ++outside;
                    ASSERT_EQ(Bits(pins.indicator), Bits(0.0f)) << Where(position, strength, "handle", handle);
                    ASSERT_EQ(Bits(pins.copy), Bits(pins.animation)) << Where(position, strength, "handle", handle);
                }
            }
        }
    // Both sides of every edge were reached, not just one of them.
    EXPECT_GT(inside, 1000);
    EXPECT_GT(outside, 1000);
}

// Across [0, 1] a higher handle never gives a lower animation position,
// whatever the zone, empty and overlapping ones included.
TEST_F(DetentProperties, TheHandleMappingNeverFalls)
{
    for (float position : Positions())
        for (float strength : Strengths())
        {
            const double lower = static_cast<double>(position) - static_cast<double>(strength);
            const double upper = static_cast<double>(position) + static_cast<double>(strength);
            Zone(position, strength);
            const std::vector<float> handles = Sweep({FirstAtOrAbove(lower), LastAtOrBelow(upper), position}, 256);
            float previous = -std::numeric_limits<float>::infinity();
            float previous_handle = 0.0f;
            for (float handle : handles)
            {
                const float animation = MoveHandle(handle).animation;
                ASSERT_FALSE(std::isnan(animation)) << Where(position, strength, "handle", handle);
                ASSERT_GE(animation, previous)
                    << Where(position, strength, "handle", handle) << " after handle " << previous_handle;
                previous = animation;
                previous_handle = handle;
            }
            // The sweep spans the whole travel: 0 and 1 end it on either side.
            EXPECT_EQ(handles.front(), 0.0f);
            EXPECT_EQ(handles.back(), 1.0f);
        }
}

// Animation position to handle and back. The handle is a single, so the
// best any handle can do is to land within one single-precision step of
// the exact inverse: the animation position lies between what the
// handle's two neighbouring singles give. Below P the mapping only scales,
// which keeps relative precision, so there the round trip also comes back
// within one step of the animation position itself. (Above P the handle's
// travel [U, 1] is shorter than the animation's [P, 1]: there are fewer
// handles than animation positions, and that sharper bound cannot hold.)
TEST_F(DetentProperties, AnAnimationPositionComesBackWithinOneHandleStep)
{
    int zones = 0;
    for (float position : Positions())
        for (float strength : Strengths())
        {
            const double lower = static_cast<double>(position) - static_cast<double>(strength);
            const double upper = static_cast<double>(position) + static_cast<double>(strength);
            if (!(strength >= 0.0f && lower > 0.0 && upper < 1.0))
                continue;
            ++zones;
            Zone(position, strength);
            for (float animation : Sweep({position}, 128))
            {
                const float handle = MoveAnimation(animation);
                const Pins back = MoveHandle(handle);
                const float from_below = MoveHandle(NextBelow(handle)).animation;
                const float from_above = MoveHandle(NextAbove(handle)).animation;
                ASSERT_LE(from_below, animation)
                    << Where(position, strength, "animation", animation) << " handle " << handle;
                ASSERT_GE(from_above, animation)
                    << Where(position, strength, "animation", animation) << " handle " << handle;
                if (animation <= position)
                {
                    ASSERT_GE(back.animation, NextBelow(animation))
                        << Where(position, strength, "animation", animation) << " handle " << handle;
                    ASSERT_LE(back.animation, NextAbove(animation))
                        << Where(position, strength, "animation", animation) << " handle " << handle;
                }
                if (animation == position)
                {
                    ASSERT_EQ(Bits(handle), Bits(position)) << Where(position, strength, "animation", animation);
                    ASSERT_EQ(Bits(back.animation), Bits(position));
                    ASSERT_EQ(back.indicator, 1.0f);
                }
            }
        }
    EXPECT_GT(zones, 100);
}
