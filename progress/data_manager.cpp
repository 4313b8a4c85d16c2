/*
 * Loads the stored missions, merges them with the scene's and writes the result back when the file
 * lacked something. Each load and save works out the static path afresh before touching the file.
 * The lists hold shared pointers, so the merged list refers to the same mission records as the
 * lists they came from. A reset is a separate round trip: load, change the locks, save.
 */
#include "progress/data_manager.h"

#include "platform/core/engine.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_bytes.h"
#include "progress/mission_data_file.h"

#include <exception>
#include <stdexcept>

namespace progress {

std::shared_ptr<DataManager::LevelData> DataManager::MissionData::FindLevelDataById(std::int32_t id) const {
    if (!levelsData) return nullptr;
    for (const auto& level : levelsData->items)
        if (level && level->ID == id) return level;
    return nullptr;
}

std::shared_ptr<DataManager::MissionData> DataManager::FindMissionDataById(std::int32_t id,
                                                                           const MissionListPtr& missionsData) {
    if (!missionsData) return nullptr;
    for (const auto& mission : missionsData->items)
        if (mission && mission->ID == id) return mission;
    return nullptr;
}

void DataManager::awake() {
    // The flags are static, so values from an earlier scene would otherwise carry over, and a
    // leftover needsToSaveNewData would cause a needless save.
    isNullOrEmpty = false;
    needsToSaveNewData = false;
    if (!sceneMissionsData || sceneMissionsData->Count() == 0) return;
    const Services services{engine().log(), engine().app()};
    try {
        fileMissionsData = LoadMissionsDataFromFile(services);
        isNullOrEmpty = !fileMissionsData || fileMissionsData->Count() == 0;
        if (isNullOrEmpty) {
            SaveMissionsDataToFile(services, sceneMissionsData);
            filterdMissionsData = sceneMissionsData;
        } else {
            filterdMissionsData = GetFilterdMissionsData();
            if (needsToSaveNewData) SaveMissionsDataToFile(services, filterdMissionsData);
        }
    } catch (const std::exception& e) {
        // An exception from the merge leaves filterdMissionsData as it was and the file unwritten,
        // though fileMissionsData already holds the new load.
        services.log.debug(e.what());
    }
}

// Walks the scene's list, so its order and membership win. With scene missions 1 (3 levels) and 2
// (5 levels), and stored missions 1 (3), 2 (4) and 7, the result is stored 1 and scene 2, and
// mission 7 is gone from the file after the save that follows. An extra stored mission does not by
// itself cause a save.
DataManager::MissionListPtr DataManager::GetFilterdMissionsData() {
    if (!fileMissionsData || !sceneMissionsData) return nullptr;
    auto merged = std::make_shared<MissionList>();
    for (const auto& sceneMission : sceneMissionsData->items) {
        if (!sceneMission) throw std::runtime_error("a scene mission is null");
        const auto stored = FindMissionDataById(sceneMission->ID, fileMissionsData);
        // Must come before the count comparison, which dereferences both level lists. A mission
        // that is not stored skips this and is taken from the scene even without levels.
        if (stored && (!stored->levelsData || !sceneMission->levelsData))
            throw std::runtime_error("mission " + std::to_string(sceneMission->ID) + " has no level list");
        if (stored && stored->levelsData->Count() == sceneMission->levelsData->Count()) {
            merged->Add(stored);
        } else {
            needsToSaveNewData = true;
            merged->Add(sceneMission);
        }
    }
    return merged;
}

void DataManager::SettingUpFilePath(const Services& services) {
    std::string dir;
    switch (services.app.platform()) {
        case platform::RuntimePlatform::Android: dir = services.app.persistentDataPath(); break;
        case platform::RuntimePlatform::IPhonePlayer: {
            // The app bundle's "<home>/<name>.app/Data" gives "<home>/Documents".
            const std::string data = services.app.dataPath();
            if (data.size() >= 5) {
                // Drops "/Data": "/h/Game.app/Data" becomes "/h/Game.app", cutting at the last
                // slash leaves "/h", and dir is "/h/Documents".
                const std::string cut = data.substr(0, data.size() - 5);
                const auto slash = cut.rfind('/');
                if (slash != std::string::npos) dir = cut.substr(0, slash) + "/Documents";
            }
            break;
        }
        default: dir = services.app.dataPath(); break;
    }
    // An empty dir must give an empty path, which load and save test for; otherwise the file name
    // would be looked up at the root.
    path = dir.empty() ? std::string{} : dir + "/" + fileName;
}

DataManager::MissionListPtr DataManager::LoadMissionsDataFromFile(const Services& services) {
    SettingUpFilePath(services);
    if (path.empty()) {
        services.log.debug("Null or Empty path");
        return nullptr;
    }
    if (!platform::fileExists(path)) {
        services.log.debug(path + " is not exists");
        return nullptr;
    }
    std::string error;
    const auto bytes = platform::readFileBytes(path, error);
    MissionListPtr missions;
    if (bytes) missions = decodeMissions(*bytes, error);
    if (!missions) services.log.error("Exception : " + error);
    return missions;
}

void DataManager::SaveMissionsDataToFile(const Services& services, const MissionListPtr& missionsData) {
    services.log.debug("Saving Missions Data");
    SettingUpFilePath(services);
    if (path.empty()) {
        services.log.debug("Null or Empty path");
        return;
    }
    if (!missionsData) {
        services.log.debug("Null Data");
        return;
    }
    std::string error;
    try {
        const auto bytes = encodeMissions(*missionsData);
        // An empty string means the file was replaced. An encoder that throws reaches the same
        // error log, before the old file is touched.
        error = platform::replaceFileAtomically(path, bytes);
        if (error.empty()) return;
    } catch (const std::exception& e) {
        error = e.what();
    }
    services.log.error("Exception : " + error);
}

void DataManager::ResetData(const Services& services) {
    try {
        fileMissionsData = LoadMissionsDataFromFile(services);
        if (!fileMissionsData) return;
        for (const auto& mission : fileMissionsData->items) {
            if (!mission || !mission->levelsData) continue;
            // Goes by ID, not position, so a mission without a level of ID 1 ends up wholly
            // locked.
            for (const auto& level : mission->levelsData->items)
                if (level) level->isLocked = level->ID != 1;
        }
        SaveMissionsDataToFile(services, fileMissionsData);
        services.log.debug("Game Data has been reset successfully");
    } catch (const std::exception& e) {
        services.log.debug(e.what());
    }
}

}  // namespace progress
