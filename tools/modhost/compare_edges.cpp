// The values compare's fixed opening drives, the same on every seed: the
// special floats, any value with its neighbours one ulp either side, and
// for the detent the handles at P and at the zone's bounds as the module
// computes them (in double precision, then rounded once).
#include <math.h>
#include <string.h>

#include <limits>

#include "compare_script.h"

namespace
{
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kTiny = std::numeric_limits<float>::denorm_min();
}  // namespace

std::vector<EdgeValue> EdgeSpecialValues()
{
    return {{0.0f, "zero"},
            {-0.0f, "negative zero"},
            {1.0f, "one"},
            {kTiny, "the smallest subnormal"},
            {std::numeric_limits<float>::max(), "the largest finite float"},
            {kInf, "infinity"},
            {-kInf, "minus infinity"},
            {kNaN, "NaN"}};
}

namespace
{
uint32_t BitsOf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

void AddOnce(std::vector<EdgeValue>* values, std::vector<uint32_t>* listed, float value, const std::string& why)
{
    const uint32_t bits = BitsOf(value);
    for (uint32_t seen : *listed)
        if (seen == bits)
            return;
    listed->push_back(bits);
    values->push_back({value, why});
}

// `value` under `name`, and its neighbours.
void AddNeighbourhood(std::vector<EdgeValue>* values, std::vector<uint32_t>* listed, float value,
                      const std::string& name)
{
    AddOnce(values, listed, value, name);
    if (isnan(value))
        return;
    AddOnce(values, listed, nextafterf(value, -kInf), "one ulp below " + name);
    AddOnce(values, listed, nextafterf(value, kInf), "one ulp above " + name);
}
}  // namespace

std::vector<EdgeValue> WithNeighbours(const std::vector<float>& values)
{
    std::vector<EdgeValue> out;
    std::vector<uint32_t> listed;
    for (float value : values)
        AddNeighbourhood(&out, &listed, value, FloatBits(value));
    return out;
}

std::vector<DetentEdge> DetentEdges()
{
    static const float kPositions[] = {0.5f, 0.25f, 0.8f};
    // Above zero (one a binary fraction, one not), zero, below zero, NaN.
    static const float kStrengths[] = {0.1f, 0.125f, 0.0f, -0.1f, kNaN};
    std::vector<DetentEdge> edges;
    for (float position : kPositions)
        for (float strength : kStrengths)
        {
            DetentEdge edge{position, strength, {}, {}};
            std::vector<uint32_t> listed;
            AddNeighbourhood(&edge.handles, &listed, position, "P");
            AddNeighbourhood(&edge.handles, &listed, static_cast<float>(static_cast<double>(position) + strength),
                             "P+S");
            AddNeighbourhood(&edge.handles, &listed, static_cast<float>(static_cast<double>(position) - strength),
                             "P-S");
            listed.clear();
            AddNeighbourhood(&edge.animations, &listed, position, "P");
            edges.push_back(edge);
        }
    return edges;
}
