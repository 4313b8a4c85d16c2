// The mission data store: missions, each with levels that are locked or
// open, kept in the file "velnor-data.bin" in the player's data folder. The
// scene's mission layout is merged with the stored one (stored lock states
// survive, a mission whose level count changed is replaced) and missions can
// be reset to only level 1 open. All state is class-level.
//
// No scene gives a mission layout today, so in play the creation step stops
// at once and the file is neither read nor written.
#pragma once

#include "platform/core/app_services.h"
#include "platform/core/component.h"
#include "platform/core/log.h"
#include "progress/record_list.h"

#include <cstdint>
#include <memory>
#include <string>

namespace progress {

class DataManager : public platform::Component {
public:
    struct LevelData {
        std::int32_t ID = 0;
        bool isLocked = true;
    };
    struct MissionData {
        std::int32_t ID = 0;
        std::shared_ptr<RecordList<LevelData>> levelsData = std::make_shared<RecordList<LevelData>>();

        // The first level with that ID, or nothing.
        std::shared_ptr<LevelData> FindLevelDataById(std::int32_t ID) const;
    };
    using MissionList = RecordList<MissionData>;
    using MissionListPtr = std::shared_ptr<MissionList>;

    // What the class-level operations reach: the logs and the data folders.
    struct Services {
        platform::Log& log;
        const platform::AppServices& app;
    };

    static inline MissionListPtr sceneMissionsData;
    static inline MissionListPtr fileMissionsData;
    static inline MissionListPtr filterdMissionsData;
    static inline std::string fileName = "velnor-data.bin";
    static inline std::string path;
    static inline bool isNullOrEmpty = false;
    static inline bool needsToSaveNewData = false;

    // The creation step: merges the scene's missions with the stored ones.
    void awake() override;

    // The stored missions, or nothing (no file, or one that cannot be read).
    static MissionListPtr LoadMissionsDataFromFile(const Services& services);
    // Replaces the file whole; failures are logged and change nothing else.
    static void SaveMissionsDataToFile(const Services& services, const MissionListPtr& missionsData);
    // Leaves level 1 of every stored mission open and locks the others.
    static void ResetData(const Services& services);
    // The first mission with that ID, or nothing.
    static std::shared_ptr<MissionData> FindMissionDataById(std::int32_t ID, const MissionListPtr& missionsData);

private:
    // The merge of the scene's missions with the file's, or nothing.
    MissionListPtr GetFilterdMissionsData();
    static void SettingUpFilePath(const Services& services);
};

}  // namespace progress
