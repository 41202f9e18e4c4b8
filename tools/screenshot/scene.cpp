#include "tools/screenshot/scene.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "platform/headless.hpp"
#include "platform/keycodes.hpp"
#include "platform/machine.hpp"

namespace kelvaro::screenshot {

const char* const kCarriedLine = "Thanks for the ribbons; they came on Monday. My machine";

const char* const kSceneRuler =
    "------M--1-T-------2---------3---------4-T-------5---------6----M----7---------8";

namespace {

using kelvaro::platform::keys::kCtrlR;
using kelvaro::platform::keys::kEnter;
using kelvaro::platform::keys::kTab;

std::vector<std::uint16_t> keys(const std::string& text) {
  std::vector<std::uint16_t> out;
  out.reserve(text.size());
  for (const char ch : text) {
    out.push_back(platform::char_key(static_cast<unsigned char>(ch)));
  }
  return out;
}

// An environment variable set for a while and put back afterwards.
class EnvFor {
 public:
  EnvFor(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name); old != nullptr) old_ = old;
    if (value != nullptr) {
      (void)::setenv(name, value, 1);
    } else {
      (void)::unsetenv(name);
    }
  }
  ~EnvFor() {
    if (old_) {
      (void)::setenv(name_, old_->c_str(), 1);
    } else {
      (void)::unsetenv(name_);
    }
  }
  EnvFor(const EnvFor&) = delete;
  EnvFor& operator=(const EnvFor&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A temporary directory that is the working directory for a while, removed
// with everything in it afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::error_code ec;
    old_ = std::filesystem::current_path(ec);
    std::string tmpl =
        (std::filesystem::temp_directory_path(ec) / "kelvaro-picture-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    dir_ = tmpl;
    std::filesystem::current_path(dir_, ec);
    ok_ = !ec;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!old_.empty()) std::filesystem::current_path(old_, ec);
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  std::filesystem::path old_;
  std::filesystem::path dir_;
  bool ok_ = false;
};

// A date at the second tab stop, a greeting and a paragraph whose last word
// ends in the field's last column, so that Enter carries it over; the next
// line is being typed on behind it.
void play_letter(platform::HeadlessBackend& backend) {
  backend.type(kTab).type(kTab).type(keys("22 December")).type(kEnter).type(kEnter);
  backend.type(keys("Dear Ada,")).type(kEnter).type(kEnter);
  backend.type(kTab).type(keys(kCarriedLine)).type(kEnter);
  backend.type(keys(" types like new again. The margins"));
}

}  // namespace

std::optional<platform::Screen> capture(Scene scene) {
  const EnvFor printer("KLVO_PRINTER", nullptr);
  const EnvFor mouse("KLVO_MOUSE", "0");
  const ScratchDir scratch;
  if (!scratch.ok()) return std::nullopt;
  {
    std::ofstream ruler("DEFAULT.RUL", std::ios::binary);
    ruler << kSceneRuler;
  }

  platform::HeadlessBackend backend;
  play_letter(backend);
  if (scene == Scene::RulerMenu) backend.type(kCtrlR);
  std::optional<platform::Screen> shot;
  backend.at_wait([&shot](const platform::Screen& s) { shot = s; });

  platform::screen() = platform::Screen{};
  (void)run_program(backend);
  return shot;
}

}  // namespace kelvaro::screenshot
