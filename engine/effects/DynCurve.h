#pragma once

// Static input-to-output curve of the dynamics core, in dB: two straight
// segments meeting at the threshold, with the corner replaced by a circular arc.

struct DynCurveSettings
{
    int makeup;       // non-zero: compressor makeup offset (1/ratio - 1) x threshold
    float ratio;      // the curve's ratio: <= 1 expands below the threshold, > 1 compresses above it
    float threshold;  // dB
    float outputGain; // dB
    float knee;       // tangent length of the arc along each segment, dB (0 = hard corner)
};

struct DynCurvePoint
{
    float x;
    float y;
};

struct DynCurve
{
    float x0;                // threshold, dB
    float y0;                // output at the threshold, dB
    DynCurvePoint lowerKnee; // where the arc leaves the lower segment
    DynCurvePoint upperKnee; // where the arc joins the upper segment
    DynCurvePoint centre;    // centre of the knee circle
    DynCurvePoint lowerDir;  // unit direction of the lower segment
    DynCurvePoint upperDir;  // unit direction of the upper segment
    float radius;            // knee circle radius, dB
};

// Builds the curve from its settings; a knee below 0 dB is taken as 0.
void DynCurveBuild(const DynCurveSettings& settings, DynCurve* out);

// Output level in dB for an input level xDb; audio-thread safe (no state, no allocation).
float DynCurveEval(const DynCurve* curve, float xDb);
