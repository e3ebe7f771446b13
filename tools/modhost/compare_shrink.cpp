// Delta debugging over the steps of compare's traffic (ShrinkSteps).
#include "compare_shrink.h"

#include <algorithm>

std::vector<int> ShrinkSteps(std::vector<int> steps, const StillDiffers& differs)
{
    size_t chunks = 2;
    while (steps.size() >= 2)
    {
        const size_t size = steps.size();
        chunks = std::min(chunks, size);
        auto part = [&](size_t c, bool complement) {
            const long from = static_cast<long>(size * c / chunks), to = static_cast<long>(size * (c + 1) / chunks);
            if (!complement)
                return std::vector<int>(steps.begin() + from, steps.begin() + to);
            std::vector<int> rest(steps.begin(), steps.begin() + from);
            rest.insert(rest.end(), steps.begin() + to, steps.end());
            return rest;
        };
        bool reduced = false;
        for (size_t c = 0; c < chunks && !reduced; ++c)
        {
            std::vector<int> candidate = part(c, false);
            if (differs(candidate))
            {
                steps.swap(candidate);
                chunks = 2;
                reduced = true;
            }
        }
        // With two parts, each complement is the other part.
        for (size_t c = 0; c < chunks && !reduced && chunks > 2; ++c)
        {
            std::vector<int> candidate = part(c, true);
            if (differs(candidate))
            {
                steps.swap(candidate);
                chunks = std::max<size_t>(chunks - 1, 2);
                reduced = true;
            }
        }
        if (!reduced)
        {
            if (chunks >= size)
                break;
            chunks = std::min(chunks * 2, size);
        }
    }
    return steps;
}
