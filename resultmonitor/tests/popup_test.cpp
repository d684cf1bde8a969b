// The pop-up's places, slides and timers over a recording window, the messages that wait for it
// on a clock of the test's own, and the settings pages over the real registry in a private state root.
#include "common/registry_helper.h"
#include "platform/tests/support/test_support.h"
#include "resultmonitor/popup_logic.h"
#include "resultmonitor/result_texts.h"
#include "resultmonitor/settings_pages_logic.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using qelta::test::ScopedStateRoot;

namespace {

// Records every request the pop-up logic makes of its window: where it was moved, whether it
// exists and is visible, and how often it was moved or destroyed. Timers keeps each running
// timer's period, and due keeps when each one fires next on the test's clock, so runUntil can fire
// them in order.
struct RecordingHost : IPopupHost {
    CPopupRect AvailableArea() const override { return area; }
    // Any move counts as the window existing, and moves counts each call so slide() can tell which
    // timer ticks moved it.
    void MovePopup(int nLeft, int nTop) override
    {
        left = nLeft, top = nTop;
        exists = true;
        ++moves;
    }
    void ShowPopupWindow() override { visible = true; }
    // Clears both flags and counts the destruction; the tests expect exactly one after each close.
    void DestroyPopupWindow() override
    {
        exists = visible = false;
        ++destroyed;
    }
    void RepaintPopup() override {}
    // Setting a timer that is already running replaces its period and restarts it from the test's
    // clock. For example, a 15 ms timer set at nowMs 100 is due at 115, and runUntil sees the
    // changed due time and does not add the period again.
    void SetPopupTimer(int nId, uint32_t nMs) override
    {
        timers[nId] = nMs;
        due[nId] = nowMs + nMs;
    }
    // Fails the test when the logic stops a timer that is not running. The due entry stays, but
    // runUntil only looks at timers that are running.
    void KillPopupTimer(int nId) override
    {
        EXPECT_EQ(timers.erase(nId), 1u) << "timer " << nId << " stopped while not running";
    }
    // The logic's clock is nowMs counted from the steady_clock epoch, so any time the logic
    // measures follows runUntil to the millisecond.
    std::chrono::steady_clock::time_point Now() const override
    {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(nowMs));
    }

    // The same 1920 by 1040 area that the corner test uses.
    CPopupRect area{0, 0, 1920, 1040};
    int left = 0, top = 0, moves = 0, destroyed = 0;
    bool exists = false, visible = false;
    std::map<int, uint32_t> timers;
    // The test's clock, and when each timer fires next.
    int64_t nowMs = 0;
    std::map<int, int64_t> due;
};

// Ticks the slide timer while it runs; returns the ticks that moved the window.
int slide(CResultPopupLogic& popup, RecordingHost& host)
{
    int nMoves = 0;
    // The cap of 100 ticks ends the loop even if the slide timer is never stopped. It ends sooner
    // once the logic kills that timer.
    for (int n = 0; n < 100 && host.timers.count(kSlideTimerId); ++n) {
        const int before = host.moves;
        popup.OnTimer(kSlideTimerId);
        nMoves += host.moves - before;
    }
    return nMoves;
}

TEST(PopupTest, EachCornerHasItsPlaceInTheAvailableArea)
{
    const CPopupRect area{0, 0, 1920, 1040};
    // A 460 by 120 window with a 16 px margin: the right corners' left edge is 1920-16-460=1444
    // and the bottom corners' top is 1040-16-120=904. Positions outside 0 to 3 fall back to corner
    // 3.
    EXPECT_EQ(PopupFinalRect(0, area), (CPopupRect{16, 16, 476, 136}));
    EXPECT_EQ(PopupFinalRect(1, area), (CPopupRect{1444, 16, 1904, 136}));
    EXPECT_EQ(PopupFinalRect(2, area), (CPopupRect{16, 904, 476, 1024}));
    EXPECT_EQ(PopupFinalRect(3, area), (CPopupRect{1444, 904, 1904, 1024}));
    EXPECT_EQ(PopupFinalRect(4, area), PopupFinalRect(3, area));
    EXPECT_EQ(PopupFinalRect(-1, area), PopupFinalRect(3, area));
    // A panel above the area moves the top corners down with it.
    EXPECT_EQ(PopupFinalRect(1, CPopupRect{0, 32, 1920, 1080}), (CPopupRect{1444, 48, 1904, 168}));
    EXPECT_EQ(PopupTextRect(460, 120), (CPopupRect{42, 8, 458, 120}));
    EXPECT_EQ(PopupFontPointSize(1041), 9);
    EXPECT_EQ(PopupFontPointSize(1033), 8);
}

TEST(PopupTest, ItSlidesInFortyStepsStaysItsTimeAndSlidesOutInTen)
{
    for (const int nPosition : {0, 1, 2, 3}) {
        SCOPED_TRACE(nPosition);
        RecordingHost host;
        CResultPopupLogic popup(host);
        const CPopupRect final = PopupFinalRect(nPosition, host.area);
        // The top corners (0 and 1) start a full window height (120 px) above their place, and the
        // bottom corners start 120 px below it.
        const int nAway = nPosition < 2 ? -1 : 1; // toward the screen edge
        popup.ShowPopup(nPosition, 134, "text", 1, 3000, false);
        EXPECT_TRUE(host.visible);
        EXPECT_EQ(host.top, final.top + nAway * 120);
        EXPECT_EQ(host.left, final.left);
        EXPECT_EQ(host.timers, (std::map<int, uint32_t>{{kSlideTimerId, 15u}}));
        // The slide in takes 40 moves of the 15 ms timer. The slide out then stops after ten
        // moves, 30 px from the place, and destroys the window.
        EXPECT_EQ(slide(popup, host), 40);
        EXPECT_EQ(host.top, final.top);
        EXPECT_EQ(host.timers, (std::map<int, uint32_t>{{kDisplayTimerId, 3000u}}));
        popup.OnTimer(kDisplayTimerId);
        EXPECT_EQ(slide(popup, host), 10);
        EXPECT_EQ(host.top, final.top + nAway * 30);
        EXPECT_EQ(host.destroyed, 1);
        EXPECT_FALSE(popup.IsOpen());
        EXPECT_TRUE(host.timers.empty());
    }
}

// Runs the pop-up's timers on the host's clock up to untilMs, as the window's timers would fire.
void runUntil(CResultPopupLogic& popup, RecordingHost& host, int64_t untilMs)
{
    // Picks the running timer that is due first, with the lower id winning ties because of the
    // strict < over the ordered map. An nNext of 0 means none was found, so timer ids are taken to
    // be nonzero.
    for (;;) {
        int nNext = 0;
        for (const auto& [nId, nMs] : host.timers)
            if (!nNext || host.due[nId] < host.due[nNext])
                nNext = nId;
        if (!nNext || host.due[nNext] > untilMs)
            break;
        // The clock moves to the due time before OnTimer runs, so Now() inside the handler sees
        // the firing time.
        host.nowMs = host.due[nNext];
        const int64_t before = host.due[nNext];
        popup.OnTimer(nNext);
        // If OnTimer set the same timer again, its due time has already moved; only an untouched
        // timer gets its period added. For example, a 15 ms slide timer due at 15 is next due at
        // 30.
        if (host.timers.count(nNext) && host.due[nNext] == before)
            host.due[nNext] += host.timers[nNext]; // a timer fires again until it is stopped
    }
    // The clock ends on untilMs even when no timer fired.
    host.nowMs = untilMs;
}

TEST(PopupTest, ResultsCloseTogetherAreEachShownInTurnForTheirTime)
{
    struct Arrival {
        int64_t atMs;
        std::string text;
        bool mustBeSeen;
        int animate = 1;
    };
    // What was shown, and for how long from the end of its slide in to the start of its slide out
    // (0: still shown at the end).
    struct Stay {
        std::string text;
        int64_t ms;
        bool operator==(const Stay&) const = default;
    };
    // A failure, eight finishes and a failure and a cancel within 0.11 s: finishes beyond four give
    // way, the oldest first; failures and cancels never do.
    std::vector<Arrival> burst{{0, "failed 0", true}};
    for (int i = 1; i <= 8; ++i)
        burst.push_back({10L * i, "finished " + std::to_string(i), false});
    burst.push_back({100, "failed 1", true});
    burst.push_back({110, "cancelled", true});
    const struct {
        const char* what;
        uint32_t displayMs;
        std::vector<Arrival> arrivals;
        std::vector<Stay> stays;
    } cases[] = {
        {"a failure, and a finish 0.1 s later", 5000, {{0, "failed", true}, {100, "finished", false}},
         {{"failed", 2500}, {"finished", 5000}}},
        {"a failure, and a finish 1 s later, during its display time", 5000,
         {{0, "failed", true}, {1000, "finished", false}}, {{"failed", 2500}, {"finished", 5000}}},
        {"a finish, and a failure late in its display time", 5000, {{0, "finished", false}, {4000, "failed", true}},
         {{"finished", 3385}, {"failed", 5000}}},
        {"three in 0.3 s", 5000, {{0, "one", false}, {150, "two", true}, {300, "three", false}},
         {{"one", 2000}, {"two", 2500}, {"three", 5000}}},
        {"three in 0.3 s, each with a time below the shortest shared one", 1000,
         {{0, "one", false}, {150, "two", true}, {300, "three", false}}, {{"one", 1000}, {"two", 1000}, {"three", 1000}}},
        {"three in 0.3 s with ten seconds each", 10000, {{0, "one", false}, {150, "two", true}, {300, "three", false}},
         {{"one", 3333}, {"two", 5000}, {"three", 10000}}},
        {"without animation one stays until another comes", 5000, {{0, "stays", false, 0}, {7000, "next", false, 0}},
         {{"stays", 7000}, {"next", 0}}},
        {"a burst", 5000, burst,
         {{"failed 0", 2000}, {"finished 5", 2000}, {"finished 6", 2000}, {"finished 7", 2000}, {"finished 8", 2000},
          {"failed 1", 2500}, {"cancelled", 5000}}},
    };
    // The expected stays show the display time being shortened while others wait. For example, a
    // failure with one finish waiting stays 2500 of its 5000 ms. With a 1000 ms time, nothing is
    // shortened.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost host;
        CResultPopupLogic popup(host);
        std::vector<Stay> stays;
        int64_t began = -1;
        // Samples every millisecond whether a message is on its place between its slides.
        auto runTo = [&](int64_t untilMs) {
            // Steps 1 ms at a time. A stay closes when the message leaves its place or its text
            // changes, and a new stay opens when a message is on its place. A stay still open at
            // the end keeps ms 0.
            while (host.nowMs < untilMs) {
                runUntil(popup, host, host.nowMs + 1);
                const bool onPlace = popup.IsOpen() && !popup.IsSliding();
                if (began >= 0 && (!onPlace || popup.GetText() != stays.back().text)) {
                    stays.back().ms = host.nowMs - began;
                    began = -1;
                }
                if (onPlace && began < 0) {
                    began = host.nowMs;
                    stays.push_back({popup.GetText(), 0});
                }
            }
        };
        for (const Arrival& a : c.arrivals) {
            runTo(a.atMs);
            // Every arrival goes to corner 3 with that case's display time.
            popup.ShowPopup(3, 136, a.text, a.animate, c.displayMs, a.mustBeSeen);
        }
        // A further 60 s lets every display time and slide run out.
        runTo(host.nowMs + 60000);
        ASSERT_EQ(stays.size(), c.stays.size());
        for (size_t i = 0; i < stays.size(); ++i) {
            EXPECT_EQ(stays[i].text, c.stays[i].text);
            // The 1 ms tolerance matches the 1 ms sampling step.
            EXPECT_NEAR(stays[i].ms, c.stays[i].ms, 1) << stays[i].text;
        }
    }
}

TEST(PopupTest, AClickClosesAtOnceAndTheMouseOverASlideChangesNothing)
{
    RecordingHost host;
    CResultPopupLogic popup(host);
    popup.ShowPopup(1, 134, "text", 1, 5000, false);
    // Five ticks leave the window in the middle of its slide in.
    for (int n = 0; n < 5; ++n)
        popup.OnTimer(kSlideTimerId);
    popup.OnMouseMove();
    // The mouse over a sliding window starts nothing new: only the slide timer runs.
    EXPECT_EQ(host.timers, (std::map<int, uint32_t>{{kSlideTimerId, 15u}}));
    popup.OnClick();
    EXPECT_FALSE(popup.IsOpen());
    EXPECT_TRUE(host.timers.empty());
    EXPECT_EQ(host.destroyed, 1);

    popup.ShowPopup(1, 134, "text", 1, 5000, false);
    slide(popup, host);
    popup.OnMouseMove(); // during the display time: slides out
    // The mouse during the display time swaps the display timer for the slide timer of the slide
    // out.
    EXPECT_EQ(host.timers, (std::map<int, uint32_t>{{kSlideTimerId, 15u}}));
    // A click during the slide out also closes at once.
    popup.OnClick();
    EXPECT_TRUE(host.timers.empty());
}

// ---- the settings pages ----

uint32_t stored(const char* pszName)
{
    // A missing value reads as 99, so it fails any comparison with 0 or 1.
    return CRegistryHelper(HKEY_CURRENT_USER, "SOFTWARE\\Kovra\\").ReadDword("TQLSTL2", pszName, 99);
}

TEST(SettingsPagesTest, TheViewPageShowsTheCornerAndWritesWhatApplyHas)
{
    ScopedStateRoot root;
    CRegistryMonitorSettings settings;
    CViewSettingPageLogic page(settings);
    page.OnInitDialog();
    // On a fresh state root the page shows control 1003, slider 50 and a display time of 5000.
    EXPECT_EQ(page.CheckedPositionControl(), 1003);
    EXPECT_EQ(page.SliderPosition(), 50);
    EXPECT_EQ(page.DisplayTimeText(), "5000");
    // Which picture each corner shows with each corner selected.
    const std::map<int, std::vector<uint32_t>> kPictures = {
        {1000, {142, 138, 139, 140}}, {1001, {137, 144, 139, 140}}, {1002, {137, 138, 141, 140}}, {1003, {137, 138, 139, 143}}};
    // Radio 1000+n selects corner n. Each picture keeps its own icon unless its corner is
    // selected, when it shows another one.
    for (const auto& [nRadio, icons] : kPictures) {
        page.OnPositionClicked(nRadio);
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(page.PictureIcon(1005 + n), icons[n]) << "radio " << nRadio << " picture " << 1005 + n;
    }
    EXPECT_TRUE(page.IsChanged());

    page.OnPositionClicked(1001);
    page.OnAnimationClicked(false);
    page.OnSoundClicked(false);
    // The assertions put the slider at 100 ms per step: 10 gives 1000 and 100 gives 10000.
    page.OnSliderMoved(10);
    EXPECT_EQ(page.DisplayTimeText(), "1000");
    page.OnApply();
    EXPECT_FALSE(page.IsChanged());
    // Radio 1001 is stored as corner 1.
    EXPECT_EQ(stored("RtnViewPosition"), 1u);
    EXPECT_EQ(stored("RtnEnableAnimation"), 0u);
    EXPECT_EQ(stored("RtnDisplayTime"), 1000u);
    EXPECT_EQ(stored("RtnSound"), 0u);
    page.OnSliderMoved(100);
    page.OnApply();
    EXPECT_EQ(stored("RtnDisplayTime"), 10000u);
    // ReadViewSettings sees what Apply stored.
    EXPECT_EQ(ReadViewSettings(settings).dwDisplayTime, 10000u);

    // A new page over the same settings starts from the stored values, not the defaults.
    CViewSettingPageLogic reread(settings);
    reread.OnInitDialog();
    EXPECT_EQ(reread.CheckedPositionControl(), 1001);
    EXPECT_EQ(reread.SliderPosition(), 100);
    EXPECT_FALSE(reread.GetAnimation());
}

TEST(SettingsPagesTest, OnAFreshStateThePageShowsWhatTheHandlingDoesAndApplyStoresIt)
{
    ScopedStateRoot root;
    CRegistryMonitorSettings settings;
    CMessageTypePageLogic page(settings);
    page.OnInitDialog();
    // Each box as the handling reads its missing value.
    const struct {
        int box;
        EResultKind kind;
    } boxes[] = {{1016, kResultFailed}, {1017, kResultCancelled}, {1018, kResultFinished}, {1020, kResultReserved}};
    for (const auto& b : boxes) {
        const CResultKindTraits& traits = GetResultKindTraits(b.kind);
        EXPECT_TRUE(page.IsChecked(b.box)) << b.box;
        EXPECT_EQ(settings.ReadDword(traits.pszSettingName, traits.dwSettingDefault) != 0, page.IsChecked(b.box)) << b.box;
    }

    page.OnCheckClicked(1018, false);
    page.OnCheckClicked(1020, false);
    page.OnApply();
    // Apply writes all four values, including the two boxes left checked, which were missing
    // before; otherwise stored would return 99.
    EXPECT_EQ(stored("RtnCancelResult"), 1u);
    EXPECT_EQ(stored("RtnSuccessResult"), 0u);
    EXPECT_EQ(stored("RtnNoAlertFAXRtn1"), 0u);
    EXPECT_EQ(stored("RtnErrorResult"), 1u);

    // A new page reads the unchecked box back as unchecked and the untouched one as checked.
    CMessageTypePageLogic reread(settings);
    reread.OnInitDialog();
    EXPECT_FALSE(reread.IsChecked(1018));
    EXPECT_TRUE(reread.IsChecked(1017));
}

} // namespace
