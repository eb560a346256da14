// SPDX-License-Identifier: MIT
#include "device/device_watch.h"

#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <map>
#include <string_view>

#include "settings/unique_fd.h"

#ifdef VELK_HAVE_LIBUDEV
#include <libudev.h>
#endif

namespace velk {

namespace {

enum class Dir { Dev, Serial, ById, ByPath };

constexpr std::uint32_t kDirMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR;

// A prefix test, since rfind from position 0 only matches at the start: "ttyUSB0" and "rfcomm0"
// count as serial nodes, "sda" does not.
bool IsSerialNode(std::string_view name) {
    return name.rfind("tty", 0) == 0 || name.rfind("rfcomm", 0) == 0;
}

// Splits the time for an absolute timerfd deadline on CLOCK_MONOTONIC; for example, 1,500,000,000
// ns gives {1 s, 500,000,000 ns}.
timespec ToTimespec(std::chrono::steady_clock::time_point t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

struct DeviceWatcher::Impl {
    DeviceRoots roots;
    std::chrono::milliseconds settle;
    UniqueFd epoll;
    UniqueFd inotify;
    UniqueFd timer;
    // Maps each inotify watch descriptor to the directory it watches, so Handle knows which names
    // in an event matter.
    std::map<int, Dir> watches;
    // True from an event until the settle timer fires. firstEvent marks the start of that burst
    // and caps how far Touch pushes the deadline.
    bool pending = false;
    std::chrono::steady_clock::time_point firstEvent;
#ifdef VELK_HAVE_LIBUDEV
    udev* udevContext = nullptr;
    udev_monitor* monitor = nullptr;
#endif

    ~Impl() {
#ifdef VELK_HAVE_LIBUDEV
        if (monitor != nullptr) udev_monitor_unref(monitor);
        if (udevContext != nullptr) udev_unref(udevContext);
#endif
    }

    // The tag comes back in the event's data, and Process dispatches on it: 0 is inotify, 1 the
    // timer, 2 udev.
    bool Add(int fd, std::uint64_t tag) const {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = tag;
        return ::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, fd, &ev) == 0;
    }

    // A directory that does not exist yet (serial/ before any device) gets no watch. Handle adds
    // it when its parent reports it created.
    void Watch(const std::filesystem::path& path, Dir kind) {
        const int wd = ::inotify_add_watch(inotify.get(), path.c_str(), kDirMask);
        if (wd >= 0) watches[wd] = kind;
    }

    // serial/ and its two folders come and go with the devices that have links.
    void WatchSerialTree() {
        Watch(roots.dev / "serial", Dir::Serial);
        Watch(roots.dev / "serial" / "by-id", Dir::ById);
        Watch(roots.dev / "serial" / "by-path", Dir::ByPath);
    }

    // Each event pushes the deadline out, but a steady stream of them cannot
    // hold a change back for more than a few settle periods.
    void Touch() {
        const auto now = std::chrono::steady_clock::now();
        if (!pending) {
            pending = true;
            firstEvent = now;
        }
        auto due = now + settle;
        // With a 150 ms settle and events every 100 ms from 0, the deadlines are 150, 250, 350,
        // 450, then capped at 600 ms.
        if (due > firstEvent + 4 * settle) due = firstEvent + 4 * settle;
        itimerspec when{};
        when.it_value = ToTimespec(due);
        // An all-zero it_value disarms a timerfd, so a deadline at the clock's origin is moved one
        // nanosecond on.
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
        ::timerfd_settime(timer.get(), TFD_TIMER_ABSTIME, &when, nullptr);
    }

    void DrainInotify() {
        alignas(inotify_event) std::array<char, 8192> buffer;
        for (;;) {
            // The descriptor is nonblocking, so the loop ends when read fails with EAGAIN. Each
            // record is the header plus ev->len name bytes.
            const ssize_t n = ::read(inotify.get(), buffer.data(), buffer.size());
            if (n <= 0) return;  // EAGAIN: all taken
            for (ssize_t off = 0; off < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buffer.data() + off);
                off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                Handle(*ev);
            }
        }
    }

    void Handle(const inotify_event& ev) {
        // An overflow means events were lost. serial/ may have appeared unseen, so it is watched
        // again and a change is assumed.
        if (ev.mask & IN_Q_OVERFLOW) {
            WatchSerialTree();
            Touch();
            return;
        }
        const auto found = watches.find(ev.wd);
        if (found == watches.end()) return;
        const Dir kind = found->second;
        // IN_IGNORED follows the end of a watch, such as its directory being removed. The
        // descriptor number may be handed out again, so its entry goes.
        if (ev.mask & IN_IGNORED) {
            watches.erase(found);
            return;
        }
        const std::string_view name = ev.len > 0 ? std::string_view(ev.name) : std::string_view();
        const bool appeared = (ev.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
        switch (kind) {
        case Dir::Dev:
            // In the dev root only serial/ and tty or rfcomm nodes count. Other nodes coming and
            // going are ignored.
            if (name == "serial") {
                if (appeared) WatchSerialTree();
                Touch();
            } else if (IsSerialNode(name)) {
                Touch();
            }
            break;
        case Dir::Serial:
            if (appeared) WatchSerialTree();
            Touch();
            break;
        case Dir::ById:
        case Dir::ByPath: Touch(); break;
        }
    }
};

DeviceWatcher::DeviceWatcher(const DeviceRoots& roots, std::chrono::milliseconds settle)
    : impl_(std::make_unique<Impl>()) {
    Impl& w = *impl_;
    w.roots = roots;
    w.settle = settle;
    w.epoll = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
    w.inotify = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    w.timer = UniqueFd(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    // On any failure here epoll is reset, so fd() gives -1 and Process returns false at once.
    if (w.epoll.get() < 0 || w.inotify.get() < 0 || w.timer.get() < 0 || !w.Add(w.inotify.get(), 0) ||
        !w.Add(w.timer.get(), 1)) {
        w.epoll.reset();
        return;
    }
    // The dev root is watched before serial/. If serial/ appears just after the attempt to watch
    // it, the Dev watch still reports it.
    w.Watch(roots.dev, Dir::Dev);
    w.WatchSerialTree();

#ifdef VELK_HAVE_LIBUDEV
    // udev speaks of the real system only: a fake tree gets inotify alone.
    if (roots.sys == "/sys" && roots.dev == "/dev") {
        w.udevContext = udev_new();
        if (w.udevContext != nullptr) w.monitor = udev_monitor_new_from_netlink(w.udevContext, "udev");
        // A monitor that cannot be filtered, enabled or added to epoll is given up. Then inotify
        // alone reports changes and UsesUdev gives false.
        if (w.monitor != nullptr && (udev_monitor_filter_add_match_subsystem_devtype(w.monitor, "tty", nullptr) < 0 ||
                                     udev_monitor_enable_receiving(w.monitor) < 0 ||
                                     !w.Add(udev_monitor_get_fd(w.monitor), 2))) {
            udev_monitor_unref(w.monitor);
            w.monitor = nullptr;
        }
    }
#endif
}

DeviceWatcher::~DeviceWatcher() = default;

int DeviceWatcher::fd() const { return impl_->epoll.get(); }

bool DeviceWatcher::UsesUdev() const {
#ifdef VELK_HAVE_LIBUDEV
    return impl_->monitor != nullptr;
#else
    return false;
#endif
}

bool DeviceWatcher::Process() {
    Impl& w = *impl_;
    if (w.epoll.get() < 0) return false;
    bool changed = false;
    std::array<epoll_event, 4> events;
    for (;;) {
        // A zero timeout means Process never blocks. It takes whatever is ready until epoll
        // reports nothing more.
        const int n = ::epoll_wait(w.epoll.get(), events.data(), static_cast<int>(events.size()), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (int i = 0; i < n; ++i) {
            switch (events[static_cast<std::size_t>(i)].data.u64) {
            case 0: w.DrainInotify(); break;
            case 1: {
                std::uint64_t expirations = 0;
                // Reading the timerfd clears its readiness. A change counts only while events are
                // pending, so one burst gives one true.
                if (::read(w.timer.get(), &expirations, sizeof expirations) > 0 && w.pending) {
                    w.pending = false;
                    changed = true;
                }
                break;
            }
#ifdef VELK_HAVE_LIBUDEV
            case 2:
                // Each udev device is discarded and only restarts the settle timer, so udev and
                // inotify events from one plug merge into one change.
                while (udev_device* dev = udev_monitor_receive_device(w.monitor)) {
                    udev_device_unref(dev);
                    w.Touch();
                }
                break;
#endif
            default: break;
            }
        }
    }
    // True only when the settle timer fired during this call. Events still settling are reported
    // by a later call.
    return changed;
}

}  // namespace velk
