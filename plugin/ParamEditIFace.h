// How the processor's parameter operations and gestures tell the editor's preset manager
// that parameters are being edited. The preset manager implements it; the processor holds
// at most one and calls it on the message thread only.
#pragma once

class ParamEditIFace
{
public:
    virtual ~ParamEditIFace() = default;
    // An edit starts (the preset manager takes its undo copy).
    virtual void beginEdit() = 0;
    // Host parameter index now has plainValue; quiet while an edit is already open.
    virtual void setParam(int index, float plainValue, bool quiet) = 0;
    // The edit ends.
    virtual void endEdit() = 0;
    // Whether an edit is open.
    virtual bool isEditing() = 0;
};
