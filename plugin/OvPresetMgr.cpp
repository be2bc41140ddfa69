#include "plugin/OvPresetMgr.h"

#include "engine/base/CLocale.h"
#include "engine/base/OvLog.h"
#include "engine/fx/FxUIParam.h"
#include "plugin/OvPluginPresetMgr.h"
#include "plugin/OvProcessor.h"
#include "plugin/core/PresetText.h"
#include "plugin/core/ProductDesc.h"

#include <cmath>
#include <cstring>

namespace
{

const char* const kTag = "OvPresetMgr";
// Largest difference of normalised values at which a preset still matches the setting.
constexpr float kMatchTolerance = 0.001f;

void freeAll(juce::Array<PresetRecord*>& records)
{
    for (PresetRecord* record : records)
        PresetRecordFree(record);
    records.clear();
}

} // namespace

OvPresetMgr::OvPresetMgr(const char* key, int version, const FactoryPreset* table, int factoryCount,
                         int count)
    : m_key(key != nullptr ? key : ""), m_count(count > 0 ? count : 0)
{
    for (int i = 0; i < factoryCount; ++i)
    {
        PresetRecord* record = PresetRecordCreate(table[i].name, m_key, version, m_count);
        if (record == nullptr)
            continue;
        PresetRecordSetValues(table[i].values, record);
        m_factory.add(record);
    }
}

OvPresetMgr::~OvPresetMgr()
{
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "~OvPresetMgr");
    clearFactoryPresets();
    clearUserPresets();
}

void OvPresetMgr::initFromProductDesc(const ProductDesc& desc)
{
    clearFactoryPresets();
    clearUserPresets();
    m_key = desc.name;
    m_first = 0;
    m_count = desc.numParams > 0 ? desc.numParams : 0;
    m_index = 0;
    const int version = desc.numProductInfo > 0 ? desc.productInfo[0].version : 0;
    for (int i = 0; i < desc.numFactoryPresets; ++i)
    {
        PresetRecord* record = PresetRecordCreate(desc.factoryPresets[i].name, m_key, version, m_count);
        if (record == nullptr)
            continue;
        PresetRecordSetValues(desc.factoryPresets[i].values, record);
        m_factory.add(record);
    }
    m_displayName.clear();
}

PresetRecord* OvPresetMgr::getPreset(int i) const
{
    if (getNumPresets() == 0)
        return nullptr;
    i = clampPresetIndex(i);
    if (i < m_factory.size())
        return m_factory[i];
    const int u = i - m_factory.size();
    return u < m_user.size() ? m_user[u] : m_factory[0];
}

int OvPresetMgr::clampPresetIndex(int i) const
{
    const int total = getNumPresets();
    if (i > total - 1)
        i = total - 1;
    return i < 0 ? 0 : i;
}

void OvPresetMgr::selectPreset(int i)
{
    m_index = clampPresetIndex(i);
    PutCurPreset();
}

void OvPresetMgr::nextPreset()
{
    m_index = m_index + 1 > getNumPresets() - 1 ? 0 : m_index + 1;
    PutCurPreset();
}

void OvPresetMgr::prevPreset()
{
    m_index = m_index - 1 < 0 ? getNumPresets() - 1 : m_index - 1;
    if (m_index < 0)
        m_index = 0;
    PutCurPreset();
}

void OvPresetMgr::PutCurPreset()
{
    const PresetRecord* preset = getPreset(m_index);
    if (preset == nullptr)
        return;
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "PutCurPreset %d (%s)", m_index, PresetRecordGetName(preset));
    if (m_owner != nullptr && !m_owner->hasHostParameters())
        return;
    // The name first: the record may be freed by nothing here, but keep a copy in case the owner reloads.
    const std::string name = PresetRecordGetName(preset);
    if (m_owner != nullptr)
    {
        m_owner->beginEdit();
        for (int i = 0; i < m_count && i < preset->numparam; ++i)
            m_owner->setParam(m_first + i, preset->values[i], false);
        m_owner->endEdit();
    }
    putName(name.c_str());
    m_modified = false;
    m_check = false;
    m_currentGone = false;
    if (m_owner != nullptr && isMainList() && m_owner->hasSecondaryLists())
        m_owner->resetListNames();
    if (m_owner != nullptr && m_owner->onPresetChanged)
        m_owner->onPresetChanged(isMainList() ? 1 : 0);
}

bool OvPresetMgr::findMatchingPreset(int* found) const
{
    return findMatchingPresetFrom(m_index, found) || findMatchingPresetFrom(0, found);
}

bool OvPresetMgr::findMatchingPresetFrom(int start, int* found) const
{
    if (m_owner == nullptr || !m_owner->hasHostParameters())
        return false;
    if (start < 0)
        start = 0;
    for (int i = start; i < m_factory.size(); ++i)
        if (presetMatchesSetting(m_factory[i]))
        {
            *found = i;
            return true;
        }
    for (int u = std::max(0, start - m_factory.size()); u < m_user.size(); ++u)
        if (presetMatchesSetting(m_user[u]))
        {
            *found = m_factory.size() + u;
            return true;
        }
    return false;
}

bool OvPresetMgr::presetMatchesSetting(const PresetRecord* preset) const
{
    if (m_owner == nullptr || preset == nullptr)
        return false;
    const PresetRecord* setting = m_owner->getCurrentSetting();
    OvProcessor* processor = m_owner->getProcessor();
    for (int i = 0; i < m_count; ++i)
    {
        const int index = m_first + i;
        const FxUIParam* row = processor->getParamRow(index);
        if (row == nullptr || i >= preset->numparam || index >= setting->numparam)
            return false;
        const float a = row->Normalize(preset->values[i]);
        const float b = row->Normalize(setting->values[index]);
        if (!(std::fabs(a - b) <= kMatchTolerance))
            return false;
    }
    return true;
}

void OvPresetMgr::updateModifiedMark()
{
    if (!m_check)
        return;
    if (m_owner != nullptr && !m_owner->hasHostParameters())
    {
        m_check = false;
        return;
    }
    int found = 0;
    if (findMatchingPreset(&found))
    {
        m_modified = false;
        m_index = found;
        putName(PresetRecordGetName(getPreset(found)));
        m_currentGone = false;
    }
    else
    {
        m_modified = true;
        const std::string shown = getDisplayName();
        if (!shown.empty() && shown.back() != '*')
        {
            char marked[256];
            CLocaleFormat(marked, sizeof(marked), "%s*", shown.c_str());
            putName(marked);
        }
    }
    m_check = false;
}

void OvPresetMgr::refreshMark()
{
    m_index = clampPresetIndex(m_index);
    m_check = true;
    updateModifiedMark();
}

void OvPresetMgr::addUserPreset(PresetRecord* record, bool select)
{
    if (record == nullptr)
        return;
    m_user.add(record);
    m_origins.add(-1);
    if (select)
    {
        m_index = getNumPresets() - 1;
        putName(PresetRecordGetName(record));
        m_modified = false;
        m_currentGone = false;
    }
}

void OvPresetMgr::putName(const char* text)
{
    m_displayName = text != nullptr ? text : "";
    if (m_owner != nullptr && isMainList())
        m_owner->setCurrentSettingName(m_displayName.c_str());
}

void OvPresetMgr::setDisplayName(const char* text)
{
    putName(text);
}

void OvPresetMgr::clearDisplayName()
{
    putName("");
}

const char* OvPresetMgr::getDisplayName() const
{
    if (m_owner != nullptr && isMainList())
        return PresetRecordGetName(m_owner->getCurrentSetting());
    return m_displayName.c_str();
}

void OvPresetMgr::showUserPresetManager()
{
    if (!m_managerDialog)
        return;
    juce::Array<PresetRecord*> working = copyUserPresets();
    juce::WeakReference<OvPresetMgr> self(this);
    m_managerDialog(working,
                    [self](int result, juce::Array<PresetRecord*>& edited)
                    {
                        if (self != nullptr && result == 1)
                        {
                            self->applyUserPresetManagerResult(edited);
                            return;
                        }
                        freeAll(edited);
                        if (self != nullptr)
                            self->m_copyOrigins.clear();
                    });
    freeAll(working); // whatever the dialog did not take
}

void OvPresetMgr::applyUserPresetManagerResult(juce::Array<PresetRecord*>& array)
{
    rememberCurrentPreset();
    replaceUserPresets(array);
    findRememberedPreset();
    if (m_owner != nullptr)
        m_owner->save();
    m_index = clampPresetIndex(m_index);
    m_check = true;
    updateModifiedMark();
}

void OvPresetMgr::replaceUserPresets(juce::Array<PresetRecord*>& array)
{
    juce::Array<int> origins;
    for (PresetRecord* record : array)
    {
        const auto found = m_copyOrigins.find(record);
        origins.add(found != m_copyOrigins.end() ? found->second : -1);
    }
    freeAll(m_user);
    m_user.swapWith(array);
    array.clear();
    m_origins.swapWith(origins);
    m_copyOrigins.clear();
    if (m_index > getNumPresets() - 1)
        m_index = getNumPresets() - 1;
    if (m_index < 0)
        m_index = 0;
}

juce::Array<PresetRecord*> OvPresetMgr::copyUserPresets()
{
    juce::Array<PresetRecord*> copies;
    m_copyOrigins.clear();
    for (int u = 0; u < m_user.size(); ++u)
    {
        PresetRecord* copy = nullptr;
        if (!PresetRecordCloneInto(m_user[u], &copy))
            continue;
        copies.add(copy);
        m_copyOrigins[copy] = m_origins[u];
    }
    return copies;
}

void OvPresetMgr::clearUserPresets()
{
    freeAll(m_user);
    m_origins.clear();
}

void OvPresetMgr::clearFactoryPresets()
{
    freeAll(m_factory);
}

bool OvPresetMgr::writeUserPresets(FILE* stream) const
{
    bool ok = true;
    for (const PresetRecord* record : m_user)
        ok = PresetTextWrite(stream, record) && ok;
    return ok;
}

void OvPresetMgr::setUserPresetsFromFile(juce::Array<PresetRecord*>& records)
{
    freeAll(m_user);
    m_user.swapWith(records);
    records.clear();
    m_origins.clear();
    for (int u = 0; u < m_user.size(); ++u)
        m_origins.add(u);
}

void OvPresetMgr::rememberCurrentPreset()
{
    // A current preset already gone stays gone until a preset is applied or matched again.
    if (m_currentGone)
        return;
    const PresetRecord* preset = getPreset(m_index);
    m_rememberedIsUser = preset != nullptr && m_index >= m_factory.size() && !m_user.isEmpty();
    m_rememberedName = PresetRecordGetName(preset);
    m_rememberedValues.clear();
    if (preset != nullptr && preset->numparam > 0)
        m_rememberedValues.assign(preset->values, preset->values + preset->numparam);
}

void OvPresetMgr::findRememberedPreset()
{
    if (!m_rememberedIsUser || m_currentGone)
        return;
    int byName = -1;
    for (int u = 0; u < m_user.size(); ++u)
    {
        const PresetRecord* record = m_user[u];
        if (m_rememberedName != PresetRecordGetName(record))
            continue;
        if (static_cast<int>(m_rememberedValues.size()) == record->numparam &&
            (record->numparam == 0 || std::memcmp(m_rememberedValues.data(), record->values,
                                                  sizeof(float) * m_rememberedValues.size()) == 0))
        {
            m_index = m_factory.size() + u;
            m_currentGone = false;
            return;
        }
        if (byName < 0)
            byName = u;
    }
    if (byName >= 0)
    {
        m_index = m_factory.size() + byName;
        m_currentGone = false;
        return;
    }
    m_currentGone = true;
    m_index = clampPresetIndex(m_index);
}

const float* OvPresetMgr::getPresetValues(int i) const
{
    const PresetRecord* preset = getPreset(i);
    return preset != nullptr ? preset->values : nullptr;
}

juce::StringArray OvPresetMgr::getFactoryPresetNames() const
{
    juce::StringArray names;
    for (const PresetRecord* record : m_factory)
        names.add(juce::String::fromUTF8(PresetRecordGetName(record)));
    return names;
}

juce::StringArray OvPresetMgr::getUserPresetNames() const
{
    juce::StringArray names;
    for (const PresetRecord* record : m_user)
        names.add(juce::String::fromUTF8(PresetRecordGetName(record)));
    return names;
}

bool OvPresetMgr::canSaveOverCurrent() const
{
    return !m_currentGone && m_index >= m_factory.size() && m_index - m_factory.size() < m_user.size() &&
           *getDisplayName() != '\0';
}

bool OvPresetMgr::saveOverCurrent()
{
    if (!canSaveOverCurrent() || m_owner == nullptr)
        return false;
    PresetRecord* preset = m_user[m_index - m_factory.size()];
    const PresetRecord* setting = m_owner->getCurrentSetting();
    for (int i = 0; i < m_count && i < preset->numparam && m_first + i < setting->numparam; ++i)
        preset->values[i] = setting->values[m_first + i];
    m_modified = false;
    putName(PresetRecordGetName(preset));
    m_check = false;
    return m_owner->save();
}

bool OvPresetMgr::isMainList() const
{
    return m_owner != nullptr && m_owner->isMainList(this);
}

void OvPresetMgr::markIfInRange(int index)
{
    if (index >= m_first && index < m_first + m_count)
        m_check = true;
}
