#include "tests/game_player.h"

#include <algorithm>
#include <stdexcept>

#include "game/pads.h"

using platform::Point;

namespace {
constexpr uint8_t kRedIndex = 249;     // the static red of the loss messages
constexpr uint8_t kYellowIndex = 251;  // the static yellow of the game-over screen
constexpr uint64_t kPressGapMs = 300;
constexpr int kEnter = 0x0D;
constexpr int kSpace = 0x20;
// More virtual time than fifty levels take: a game still running then waits
// for something that never comes.
constexpr uint64_t kBudgetMs = 60 * 60 * 1000;
}  // namespace

Player::Player(platform::SimSystem& sim) : sim_(sim) {
    sim_.onSleep = [this] { Act(); };
}

Player::~Player() { sim_.onSleep = nullptr; }

Point Player::Centre(int pad) {
    const Unit1::Pad& p = Unit1::kPads[static_cast<size_t>(pad - 1)];
    return {(p.frameTopLeft.x + p.frameBottomRight.x) / 2, (p.frameTopLeft.y + p.frameBottomRight.y) / 2};
}

bool Player::BoardVisible() const {
    return !sim_.frames.empty() && sim_.LastFrame().Index(200, 100) == Unit1::kPads[0].index;
}

bool Player::RowHas(int y0, int y1, uint8_t index) const {
    if (sim_.frames.empty()) return false;
    const auto& f = sim_.LastFrame();
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < f.width; ++x)
            if (f.Index(x, y) == index) return true;
    return false;
}

void Player::ScanFrames() {
    for (; framesSeen_ < sim_.frames.size(); ++framesSeen_) {
        const auto& f = sim_.frames[framesSeen_];
        for (size_t i = 0; i < 4; ++i) {
            const Unit1::Pad& p = Unit1::kPads[i];
            const bool on = f.palette[p.index] == p.lit;
            if (on && !lit_[i]) litThisLevel_.push_back(static_cast<int>(i + 1));
            lit_[i] = on;
        }
    }
}

bool Player::ClosesAt(Place place, uint64_t now) {
    if (closeAt != place || game_ != 0) return false;
    closedAtMs = now + 10;
    sim_.CloseRequest(closedAtMs);
    closeAt.reset();
    if (place != Place::NameDialog) phase_ = Phase::Done;
    return true;
}

int Player::SpeedKey() const { return speedKeys[std::min(game_, speedKeys.size() - 1)]; }

void Player::Act() {
    const uint64_t now = sim_.NowMsExact();
    if (now > kBudgetMs) throw std::runtime_error("the program still runs after an hour of play");
    if (now < quietUntilMs_) return;
    if (resync_) {
        // What lit up meanwhile were the echoes of our own presses.
        framesSeen_ = sim_.frames.size();
        lit_ = {};
        resync_ = false;
    }
    switch (phase_) {
        case Phase::Intro:
            // The intro that cannot play gets its caption bar; its close button then.
            for (const auto& [id, w] : sim_.windows) {
                if (!w.destroyed && w.spec.border == platform::WindowBorder::Dialog && introsClosed == 0) {
                    sim_.CloseRequest(now + 500, id);
                    ++introsClosed;
                }
            }
            if (!sim_.displayOpen) break;
            phase_ = Phase::Menu;
            [[fallthrough]];
        case Phase::Menu:
            if (!holdingSpeed_ && ClosesAt(Place::Menu, now)) break;
            if (!holdingSpeed_) {
                sim_.KeyDown(now, SpeedKey());
                holdingSpeed_ = true;
            } else if (BoardVisible()) {
                sim_.KeyUp(now, SpeedKey());
                holdingSpeed_ = false;
                phase_ = Phase::StartPrompt;
            }
            break;
        case Phase::StartPrompt:
            if (RowHas(400, 420, Unit1::kWhiteEntry)) {
                if (ClosesAt(Place::StartPrompt, now)) break;
                sim_.Click(now + 20, {600, 440});
                phase_ = Phase::Playing;
                level_ = 0;
                logSeen_ = sim_.log.size();
                framesSeen_ = sim_.frames.size();
                litThisLevel_.clear();
            }
            break;
        case Phase::Playing: {
            ScanFrames();
            if (!litThisLevel_.empty() && ClosesAt(Place::Playback, now)) break;
            bool answerPhase = false;
            for (; logSeen_ < sim_.log.size(); ++logSeen_)
                if (sim_.log[logSeen_] == "confine 8,8,624,464") answerPhase = true;
            if (answerPhase) {
                ++level_;
                // Only the playback's lights count: the echoes come after.
                playedBack.push_back(litThisLevel_);
                const Answer answer = plan(level_);
                if (ClosesAt(Place::AnswerPhase, now)) return;
                if (onAnswerPhase) onAnswerPhase(level_, now);
                if (answer != Answer::Late) {
                    for (size_t i = 0; i < litThisLevel_.size(); ++i) {
                        int pad = litThisLevel_[i];
                        if (answer == Answer::Wrong && i + 1 == litThisLevel_.size()) pad = pad % 4 + 1;
                        sim_.Click(now + 30 + kPressGapMs * i, Centre(pad));
                    }
                }
                litThisLevel_.clear();
                // Let the echoes pass before watching for the next playback.
                quietUntilMs_ = now + 30 + kPressGapMs * playedBack.back().size();
                resync_ = true;
                return;
            }
            if (!BoardVisible() && RowHas(400, 420, kRedIndex)) {
                ++lossScreens;
                if (ClosesAt(Place::LossScreen, now)) break;
                sim_.Tap(now + 50, kSpace);
                phase_ = Phase::AfterGame;
                quietUntilMs_ = now + 200;
            } else if (sim_.overlay || RowHas(400, 420, kYellowIndex)) {
                phase_ = Phase::AfterGame;  // won: straight to the high score
            }
            break;
        }
        case Phase::AfterGame:
            if (sim_.overlay && !nameTyped_) {
                ++dialogs;
                if (!ClosesAt(Place::NameDialog, now)) {
                    sim_.Type(now + 20, name);
                    sim_.Tap(now + 60, kEnter);
                }
                nameTyped_ = true;
                quietUntilMs_ = now + 200;
            } else if (!sim_.overlay && RowHas(400, 420, kYellowIndex)) {
                ++gameOverScreens;
                if (ClosesAt(Place::GameOver, now)) break;
                const int key = reply_ < replies.size() ? replies[reply_++] : 'N';
                sim_.Tap(now + 50, key);
                nameTyped_ = false;
                phase_ = key == 'Y' ? Phase::Menu : Phase::Done;
                ++game_;
                quietUntilMs_ = now + 200;
            }
            break;
        case Phase::Done:
            break;
    }
}
