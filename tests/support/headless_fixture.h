// Scripts played in-process by the headless runner, in a fresh data folder
// per test, with the log kept in memory and the scene open to inspection.
#pragma once

#include "app/headless_run.h"
#include "platform/core/log.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace enginetest {

class HeadlessScriptTest : public ::testing::Test {
protected:
    void TearDown() override { run_.reset(); }

    // Options for a run from `scene` with `input`, at a fixed clock, logging here.
    app::RunOptions options(const std::string& scene, const std::string& input) {
        app::RunOptions o;
        o.scene = scene;
        o.inputFile = input;
        o.dataDir = dataDir().string();
        o.clock = "2026-12-23 10:00:00";
        o.log = &log_;
        return o;
    }
    app::HeadlessRun& open(const app::RunOptions& o) {
        std::string error;
        run_ = app::HeadlessRun::open(o, error);
        EXPECT_TRUE(run_) << error;
        if (!run_) throw std::runtime_error("the run did not open: " + error);
        return *run_;
    }
    std::filesystem::path dataDir() const { return dir_ / "data"; }

    platform::SettingsStore& store() { return run_->session().store(); }
    int stored(const std::string& key) { return store().getInt(key, -1); }
    platform::GameObject* find(const char* name) { return run_->engine().world().find(name).get(); }
    bool active(const char* name) { return find(name) != nullptr; }
    bool logged(std::string_view text, bool error = false) const {
        for (const auto& e : log_.entries)
            if (e.isError == error && e.text.find(text) != std::string::npos) return true;
        return false;
    }
    std::string errors() const {
        std::string all;
        for (const auto& e : log_.entries)
            if (e.isError) all += e.text + "\n";
        return all;
    }

    testsupport::TestFolder folder_{"velnor-run"};
    const std::filesystem::path dir_ = folder_.path();
    platform::MemoryLog log_;
    std::unique_ptr<app::HeadlessRun> run_;
};

}  // namespace enginetest
