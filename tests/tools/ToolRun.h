// Runs a tool of this project to its end, as a shell would, with its standard output and error
// kept apart; and a scratch directory per test.
#pragma once

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace tovaro::test {

struct TToolResult {
    int status = -1;  // exit status, 128 + signal when a signal ended it
    std::string out;
    std::string err;
};

inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// This process's environment with changes: "NAME=value" sets, "NAME" alone removes.
inline std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) result.emplace_back(*e);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(result, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (change.find('=') != std::string::npos) result.push_back(change);
    }
    return result;
}

// Runs exe with args to its end; its outputs pass through files in scratch. The environment is
// this process's with the changes ChangedEnvironment makes.
inline TToolResult RunTool(const std::string& exe, const std::vector<std::string>& args, const std::string& scratch,
                           const std::vector<std::string>& environmentChanges = {}) {
    const std::string out = scratch + "/.stdout", err = scratch + "/.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChangedEnvironment(environmentChanges);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    TToolResult result;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << exe;
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = FileText(out);
    result.err = FileText(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

class TScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tovaro-tool-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    TToolResult Run(const std::string& exe, const std::vector<std::string>& args,
                    const std::vector<std::string>& environmentChanges = {}) {
        return RunTool(exe, args, dir, environmentChanges);
    }

    std::string dir;
};

// Where a picture differs from its top-left pixel (the background): the first and last columns
// and rows, as fractions of its width and height; all -1 when nothing does.
struct TForegroundBox {
    double left = -1, top = -1, right = -1, bottom = -1;
    bool touchesBorder = false;
};
template <class TPictureType>
TForegroundBox ForegroundBox(const TPictureType& picture) {
    const int w = picture.Width(), h = picture.Height(), bpp = picture.BytesPerPixel();
    const std::uint8_t* corner = picture.ScanLine(0);
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = picture.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = row + x * bpp;
            if (p[0] == corner[0] && p[1] == corner[1] && p[2] == corner[2]) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    TForegroundBox box;
    if (x1 < 0) return box;
    box = {double(x0) / w, double(y0) / h, double(x1 + 1) / w, double(y1 + 1) / h,
           x0 == 0 || y0 == 0 || x1 == w - 1 || y1 == h - 1};
    return box;
}

}  // namespace tovaro::test
