#include "engine/effects/RestFxParams.h"

#include "engine/effects/RestFx.h"
#include "engine/effects/RestFxRows.h"

#include <cmath>

namespace
{
// Whether the chain rows of the row table cover each entry index exactly once.
constexpr bool ChainRowsCoverTheEntries()
{
    bool seen[kRestFxNumParams] = {};
    int n = 0;
    for (const RestFxRow& line : kRestFxRows)
    {
        if (line.module != RestFxRowModule::Chain)
            continue;
        for (int b = 0; b < line.count; ++b)
        {
            const int index = line.param + b;
            if (index < 0 || index >= kRestFxNumParams || seen[index])
                return false;
            seen[index] = true;
            ++n;
        }
    }
    return n == kRestFxNumParams;
}
static_assert(ChainRowsCoverTheEntries(), "every chain entry is driven by exactly one row");

struct Table
{
    RestFxParamSpec specs[kRestFxNumParams];
    int order[kRestFxNumParams];
};

// Builds the entry table from the chain rows of the row table, and the registration order, once.
Table BuildTable()
{
    Table t{};
    for (const RestFxRow& line : kRestFxRows)
    {
        if (line.module != RestFxRowModule::Chain)
            continue;
        for (int b = 0; b < line.count; ++b)
        {
            const RestFxParamSpec spec = {line.row + b, line.name,         line.min,
                                          line.max,     line.defaultValue, line.callback};
            t.specs[line.param + b] = spec;
        }
    }

    // Registration: 0..15, then "Grisol mon" before "Grisol enable", 18..27, the floors of channel 0
    // and 1, the four curve points of each band (amount, threshold, attack, release), then 134..137.
    int k = 0;
    for (int i = 0; i <= 15; ++i)
        t.order[k++] = i;
    t.order[k++] = kRestFxNoiseSectionMon;
    t.order[k++] = kRestFxNoiseSectionEnable;
    for (int i = 18; i <= 27; ++i)
        t.order[k++] = i;
    for (int b = 0; b < kRestFxNumFloorBands; ++b)
        t.order[k++] = kRestFxFloorLFirst + b;
    for (int b = 0; b < kRestFxNumFloorBands; ++b)
        t.order[k++] = kRestFxFloorRFirst + b;
    for (int p = 0; p < kRestFxNumCurvePoints; ++p)
    {
        t.order[k++] = kRestFxAmtScaleFirst + p;
        t.order[k++] = kRestFxThrScaleFirst + p;
        t.order[k++] = kRestFxAttScaleFirst + p;
        t.order[k++] = kRestFxRelScaleFirst + p;
    }
    for (int i = kRestFxGateMon; i <= kRestFxGateLook; ++i)
        t.order[k++] = i;
    return t;
}

const Table& TheTable()
{
    static const Table table = BuildTable();
    return table;
}
} // namespace

const RestFxParamSpec& RestFxParamSpecAt(int index)
{
    if (index < 0 || index >= kRestFxNumParams)
        index = 0;
    return TheTable().specs[index];
}

int RestFxRegistrationIndex(int k)
{
    if (k < 0 || k >= kRestFxNumParams)
        return -1;
    return TheTable().order[k];
}

int RestFxParamRow(int index)
{
    if (index < 0 || index >= kRestFxNumParams)
        return -1;
    return TheTable().specs[index].row;
}

const RestFxRow* RestFxRowLineOf(int r)
{
    for (const RestFxRow& line : kRestFxRows)
        if (r >= line.row && r < line.row + line.count)
            return &line;
    return nullptr;
}
