/*
 * Plays the game from inside the program's own sleeps. Each sleep of the simulated machine calls
 * Act, which enforces the time budget, returns early when no frame, call or dialog is new, and
 * otherwise lets Look move on through the phases of a game. Look reads the recorded frames and
 * calls through cursors that only move forward, collects the pads lit in a playback, and schedules
 * clicks and keys at later virtual times. The program has to sleep for the player to act at all.
 */
#include "tests/game_player.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "machine_interface/system/virtual_keys.h"
#include "tests/game_facts.h"

namespace {
// The gap leaves room for an echo, 30 ms of lead and 150 ms lit, before the next press.
constexpr uint64_t kPressGapMs = 300;
}  // namespace

Player::Player(platform::SimSystem& sim) : sim_(sim) {
    sim_.onSleep = [this] { Act(); };
}

Player::~Player() {
    // The hook captured this player, so a later sleep must not find it.
    sim_.onSleep = nullptr;
}

bool Player::BoardVisible() const {
    // The point lies inside pad 1 but off its centre. The index is compared, not the colour, so a
    // dim and a lit pad both count.
    return !sim_.frames.empty() && sim_.LastFrame().Index(200, 100) == facts::PadNumber(1).index;
}

bool Player::RowHas(int y0, int y1, uint8_t index) const {
    if (sim_.frames.empty()) return false;
    const auto& f = sim_.LastFrame();
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < f.width; ++x)
            if (f.Index(x, y) == index) return true;
    return false;
}

// Walks every frame not yet scanned, so a pad that lit and went dark between two looks is still
// caught. Lighting is read from the palette, and only a change from off to on is recorded: from
// dark, the frames on, on, off, on for pad 4 add 4 twice.
void Player::ScanFrames() {
    for (; framesSeen_ < sim_.frames.size(); ++framesSeen_) {
        const auto& f = sim_.frames[framesSeen_];
        for (const facts::Pad& p : facts::kPads) {
            const bool on = f.palette[p.index] == p.lit;
            if (on && !lit_[static_cast<size_t>(p.number - 1)]) litThisLevel_.push_back(p.number);
            lit_[static_cast<size_t>(p.number - 1)] = on;
        }
    }
}

bool Player::ClosesAt(Place place, uint64_t now) {
    if (closeAt != place || game_ != 0) return false;
    closedAtMs = now + 10;
    if (endsSession)
        sim_.EndSession(closedAtMs);
    else
        sim_.CloseRequest(closedAtMs);
    closeAt.reset();
    // A cancelled name dialog leaves the phase alone, as the game-over screen still follows.
    if (place != Place::NameDialog || endsSession) phase_ = Phase::Done;
    return true;
}

uint64_t Player::AnswerAt(Place place, uint64_t now) {
    if (!beforeAnswer) return now;
    beforeAnswer(place, now);
    return now + kSecondThoughtMs;
}

int Player::SpeedKey() const {
    // The list must not be empty. With two keys, games 0, 1 and 2 use entries 0, 1 and 1.
    return speedKeys[std::min(game_, speedKeys.size() - 1)];
}

const char* Player::WaitingFor() const {
    switch (phase_) {
        case Phase::Intro:
            return "the display after the intro";
        case Phase::Menu:
            return holdingSpeed_ ? "the board after the speed key" : "the speed menu";
        case Phase::StartPrompt:
            return "the start prompt in white";
        case Phase::Playing:
            return "the next answer phase (the pointer confined), the loss screen or the high "
                   "score";
        case Phase::AfterGame:
            return nameTyped_ ? "the game-over screen's yellow prompt"
                              : "the name dialog or the game-over screen";
        case Phase::Done:
            return "the program to end after the last reply";
    }
    return "?";
}

void Player::Act() {
    // Sleeps made while the exception unwinds the program must not throw a second one.
    if (outOfTime_) return;
    const uint64_t now = sim_.NowMsExact();
    if (now > budgetMs) {
        outOfTime_ = true;
        ADD_FAILURE() << "the player waited until " << now << " ms of virtual time for "
                      << WaitingFor()
                      << (phase_ == Phase::Playing
                              ? " after " + std::to_string(level_) + " answer phases"
                              : "");
        throw OutOfTime{};
    }
    if (now < quietUntilMs_) return;
    const bool overlay = sim_.overlay != nullptr;
    // Nothing new shown or asked since the last look: nothing to see.
    if (sim_.frames.size() == framesLooked_ && sim_.calls.size() == callsLooked_ &&
        overlay == overlayLooked_)
        return;
    // Stored before Look runs, since quietFor inside it sets both counts to SIZE_MAX to force
    // another look.
    framesLooked_ = sim_.frames.size();
    callsLooked_ = sim_.calls.size();
    overlayLooked_ = overlay;
    const Phase before = phase_;
    Look(now);
    // A new phase looks at the same picture again: it may show what it waits for.
    if (phase_ != before && quietUntilMs_ <= now) framesLooked_ = SIZE_MAX;
}

void Player::Look(uint64_t now) {
    // After a quiet spell, look again at the next sleep whatever it brings.
    const auto quietFor = [&](uint64_t ms) {
        quietUntilMs_ = now + ms;
        framesLooked_ = callsLooked_ = SIZE_MAX;
    };
    if (resync_) {
        // What lit up meanwhile were the echoes of our own presses.
        framesSeen_ = sim_.frames.size();
        // A pad still marked lit would hide its first light in the next playback.
        lit_ = {};
        resync_ = false;
    }
    switch (phase_) {
        case Phase::Intro:
            // The intro that cannot play gets its caption bar; its close button then.
            for (const auto& [id, w] : sim_.windows) {
                if (!w.destroyed && w.settings.border == platform::WindowBorder::Dialog &&
                    introsClosed == 0) {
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
                const uint64_t at = AnswerAt(Place::Menu, now);
                // With no hold the key is tapped; otherwise it stays down until the board is seen.
                // Either way holdingSpeed_ marks the key as given, so it is not sent twice.
                if (holdMs == 0)
                    sim_.Tap(at, SpeedKey(), 0);
                else
                    sim_.KeyDown(at, SpeedKey());
                holdingSpeed_ = true;
            } else if (BoardVisible()) {
                if (holdMs != 0) sim_.KeyUp(now, SpeedKey());
                holdingSpeed_ = false;
                phase_ = Phase::StartPrompt;
            }
            break;
        case Phase::StartPrompt:
            if (RowHas(facts::kPromptRowY, facts::kPromptRowY + 20, facts::kWhiteEntry)) {
                if (ClosesAt(Place::StartPrompt, now)) break;
                // The click lands off the board, whose frame ends at 471,351, so it hits no pad.
                sim_.Click(AnswerAt(Place::StartPrompt, now) + 20, {600, 440}, holdMs);
                phase_ = Phase::Playing;
                level_ = 0;
                // Calls and frames up to here belong to the screens before play and must not count
                // as playback.
                callsSeen_ = sim_.calls.size();
                framesSeen_ = sim_.frames.size();
                litThisLevel_.clear();
            }
            break;
        case Phase::Playing: {
            // Runs before the confinement is looked for, so the lights of this playback are
            // complete when the answer is made from them.
            ScanFrames();
            if (!litThisLevel_.empty() && ClosesAt(Place::Playback, now)) break;
            uint64_t answerStartUs = 0;
            bool answerPhase = false;
            for (; callsSeen_ < sim_.calls.size(); ++callsSeen_)
                if (sim_.calls[callsSeen_] == facts::kAnswerConfinement && !answerPhase) {
                    answerPhase = true;
                    answerStartUs = sim_.callUs[callsSeen_];
                }
            if (answerPhase) {
                ++level_;
                // Only the playback's lights count: the echoes come after.
                playedBack.push_back(litThisLevel_);
                const Answer answer = plan(level_);
                if (ClosesAt(Place::AnswerPhase, now)) return;
                if (onAnswerPhase) onAnswerPhase(level_, answerStartUs / 1000);
                if (answer != Answer::Late) {
                    // For a playback of 1, 3, 2 the clicks come 30, 330 and 630 ms from now. A
                    // wrong answer turns the last pad 2 into 3; a last pad 4 would become 1.
                    for (size_t i = 0; i < litThisLevel_.size(); ++i) {
                        int pad = litThisLevel_[i];
                        if (answer == Answer::Wrong && i + 1 == litThisLevel_.size())
                            pad = pad % 4 + 1;
                        sim_.Click(now + 30 + kPressGapMs * i, facts::PadNumber(pad).Centre(),
                                   holdMs);
                    }
                }
                litThisLevel_.clear();
                // Let the echoes pass before watching for the next playback.
                quietFor(30 + kPressGapMs * playedBack.back().size());
                resync_ = true;
                return;
            }
            if (!BoardVisible() &&
                RowHas(facts::kPromptRowY, facts::kPromptRowY + 20, facts::kStaticRed)) {
                ++lossScreens;
                if (ClosesAt(Place::LossScreen, now)) break;
                if (onLossScreen)
                    onLossScreen(now);
                else
                    sim_.Tap(now + 50, platform::VK_SPACE, holdMs);
                phase_ = Phase::AfterGame;
                quietFor(200);
            } else if (sim_.overlay ||
                       RowHas(facts::kPromptRowY, facts::kPromptRowY + 20, facts::kStaticYellow)) {
                phase_ = Phase::AfterGame;  // won: straight to the high score
                quietFor(0);
            }
            break;
        }
        case Phase::AfterGame:
            if (sim_.overlay && !nameTyped_) {
                ++dialogs;
                if (!ClosesAt(Place::NameDialog, now)) {
                    sim_.Type(now + 20, name);
                    sim_.Tap(now + 60, platform::VK_RETURN);
                }
                // Set after a cancel too, so a dialog still open is not answered again.
                nameTyped_ = true;
                quietFor(200);
            } else if (!sim_.overlay &&
                       RowHas(facts::kPromptRowY, facts::kPromptRowY + 20, facts::kStaticYellow)) {
                ++gameOverScreens;
                if (ClosesAt(Place::GameOver, now)) break;
                if (onGameOver) onGameOver(game_);
                // Once the list is used up the reply is N, which ends the run.
                const int key = reply_ < replies.size() ? replies[reply_++] : 'N';
                sim_.Tap(AnswerAt(Place::GameOver, now) + 50, key, holdMs);
                nameTyped_ = false;
                phase_ = key == 'Y' ? Phase::Menu : Phase::Done;
                // Counted only now, as ClosesAt and onGameOver above still need the finished
                // game's number.
                ++game_;
                quietFor(200);
            }
            break;
        case Phase::Done:
            break;
    }
}
