// A player for whole games on the simulated machine. It acts only on what a
// person would notice: the pads lighting up, the board, the loss and game-over
// screens, the name dialog; and it clicks and types through the machine. It
// looks again only when something new was shown or asked of the machine.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machines/sim/sim_system.h"

class Player {
public:
    enum class Answer { Correct, Wrong, Late };
    // Places of a game where a player may close the window.
    enum class Place { Menu, StartPrompt, Playback, AnswerPhase, LossScreen, NameDialog, GameOver };
    // Thrown out of the program when the budget is spent; the test has already
    // been failed with what the player was waiting for.
    struct OutOfTime {};

    explicit Player(platform::SimSystem& sim);
    ~Player();

    // How to play. plan(level) decides each level's answer; a wrong answer
    // is given at the level's last press.
    std::vector<int> speedKeys = {'2'};  // one per game; the last one repeats
    std::function<Answer(int level)> plan = [](int) { return Answer::Correct; };
    std::string name = "Anna";
    std::vector<int> replies = {'N'};
    // Extra input for an answer phase: its level and the virtual millisecond at
    // which it began (the pointer confined, the first press's time running).
    std::function<void(int level, uint64_t startMs)> onAnswerPhase;
    // How long each click and key is held; 0 taps it, so that its press and
    // release reach the game together (a touchpad's tap, a tool's input).
    uint64_t holdMs = 40;
    // What the player does at the loss screen instead of tapping Space (the
    // virtual millisecond it was seen); the player then goes on to the high score.
    std::function<void(uint64_t nowMs)> onLossScreen;
    // Told at each game-over screen (the game counted from 0), before the reply.
    std::function<void(size_t game)> onGameOver;
    // Input the player makes where it is asked for something (Menu, StartPrompt
    // or GameOver: the speed key, the start press, the reply) before its own
    // answer, which then comes kSecondThoughtMs later; given the virtual
    // millisecond the player saw the prompt at.
    std::function<void(Place place, uint64_t nowMs)> beforeAnswer;
    static constexpr uint64_t kSecondThoughtMs = 400;
    // Where the player closes the window (the window manager's close) in the
    // first game instead of going on; the name dialog's close is its Cancel,
    // and the player plays on after it.
    std::optional<Place> closeAt;
    // At closeAt the program is asked to end from outside instead (SIGTERM, a
    // logout: the machine's EndSession), which ends the player's acting there.
    bool endsSession = false;
    // Virtual time the whole run may take.
    uint64_t budgetMs = 20 * 60 * 1000;

    // What was seen.
    std::vector<std::vector<int>> playedBack;  // per level, the pads lit in playback
    int lossScreens = 0;
    int gameOverScreens = 0;
    int dialogs = 0;
    int introsClosed = 0;
    uint64_t closedAtMs = 0;  // when it closed the window at closeAt

private:
    enum class Phase { Intro, Menu, StartPrompt, Playing, AfterGame, Done };
    void Act();
    // True when the player closes the window here, which ends its acting
    // unless the close belongs to a dialog.
    bool ClosesAt(Place place, uint64_t now);
    // When the player answers at a prompt seen at now: at once, or after the
    // input of beforeAnswer.
    uint64_t AnswerAt(Place place, uint64_t now);
    void Look(uint64_t now);
    const char* WaitingFor() const;
    int SpeedKey() const;
    void ScanFrames();
    bool BoardVisible() const;
    bool RowHas(int y0, int y1, uint8_t index) const;

    platform::SimSystem& sim_;
    Phase phase_ = Phase::Intro;
    bool holdingSpeed_ = false;
    bool outOfTime_ = false;
    size_t framesSeen_ = 0;
    size_t callsSeen_ = 0;
    size_t framesLooked_ = SIZE_MAX, callsLooked_ = SIZE_MAX;
    bool overlayLooked_ = false;
    std::vector<int> litThisLevel_;
    std::array<bool, 4> lit_{};
    int level_ = 0;
    size_t reply_ = 0;
    size_t game_ = 0;
    bool nameTyped_ = false;
    uint64_t quietUntilMs_ = 0;
    bool resync_ = false;
};
