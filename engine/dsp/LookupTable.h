#pragma once

// Two small table look-ups: piecewise-linear breakpoints and uniformly spaced
// segments. The tables are read-only data owned by the caller.

// One point of a breakpoint table.
struct BreakpointPoint
{
    float x;
    float y;
};

// Points sorted by ascending x; count is at least 1.
struct BreakpointTable
{
    const BreakpointPoint* points;
    int count;
};

// One segment of a uniform table: value base + fraction * slope.
struct UniformSegment
{
    float base;
    float slope;
};

// n segments of width 1/invStep starting at x0; x1 is the end of the range.
struct UniformTable
{
    float x0;
    float x1;
    int n;
    float invStep;
    const UniformSegment* segments;
};

// Linear interpolation between the two points around x; the end values outside
// the table's range (NaN x gives NaN). A table without points gives 0.
float BreakpointTableLookup(const BreakpointTable* table, float x);

// base + fraction * slope of the segment holding x; below x0 (and for NaN) the
// first segment's base, at or beyond the last segment its end. A table without
// segments gives 0.
float UniformTableLookup(const UniformTable* table, float x);
