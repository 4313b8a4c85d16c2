// An SDK listener that writes down every answer it gets, as
// "<operation> <message>", in the order they came.
#pragma once

#include "sdk/dravik_sdk.h"

#include <string>
#include <vector>

namespace enginetest {

// Turns each overridden callback into one string, made of the callback's own name, a space and the
// message unchanged, and appends it to one shared vector, so a test can check the order between
// different kinds of answer as well as their text. An empty message still leaves the space at the
// end.
class RecordingListener : public draviksdk::DravikSDKListener {
public:
    // Nothing here empties it, so earlier answers stay in front of later ones.
    std::vector<std::string> got;
    void initCb(std::string m) override { got.push_back("initCb " + m); }
    void loginCb(std::string m) override { got.push_back("loginCb " + m); }
    void logoutCb(std::string m) override { got.push_back("logoutCb " + m); }
    void floatLogoutCb(std::string m) override { got.push_back("floatLogoutCb " + m); }
    void floatAccountChangeCb(std::string m) override { got.push_back("floatAccountChangeCb " + m); }
    void payCb(std::string m) override { got.push_back("payCb " + m); }
    void serverListCb(std::string m) override { got.push_back("serverListCb " + m); }
    void checkSingleOrderCb(std::string m) override { got.push_back("checkSingleOrderCb " + m); }
    void exitCb(std::string m) override { got.push_back("exitCb " + m); }
    void showAdCb(std::string m) override { got.push_back("showAdCb " + m); }
    void getChannelIdCb(std::string m) override { got.push_back("getChannelIdCb " + m); }
};

}  // namespace enginetest
