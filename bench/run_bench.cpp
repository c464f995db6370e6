// Runs the converter and the floor program on each package several times,
// alternating, and prints the median wall time and peak resident memory of
// both, their ratios, the targets and how time grows with size.
//
//   run_bench --converter PATH --floor PATH --work DIR [--runs N]
//             [--linear LABEL:LABEL] LABEL=PACKAGE.odt...
//
// Each run is a child process: wall time is taken around fork and wait4,
// peak memory is the child's ru_maxrss.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Targets: converter time against the floor's, and memory over the floor's.
constexpr double kTimeRatio = 1.3;
constexpr double kMemoryShareOfContent = 0.10;
constexpr double kMemorySlackMb = 8.0;

struct Sample {
    double seconds = 0;
    double cpu = 0;  // user + system seconds
    double rss_mb = 0;
    int status = 0;  // exit status, or 128 + signal
};

Sample run(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        ::execv(argv[0], argv.data());
        std::perror(argv[0]);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) < 0) {
        std::perror("wait4");
        std::exit(1);
    }
    auto t1 = std::chrono::steady_clock::now();
    Sample s;
    s.seconds = std::chrono::duration<double>(t1 - t0).count();
    s.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    s.rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    s.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The size of the main part: content.xml, or word/document.xml in a Word
// package.
double content_mb(const std::string& package) {
    int error = 0;
    zip_t* z = zip_open(package.c_str(), ZIP_RDONLY, &error);
    if (z == nullptr) return -1;
    zip_stat_t st;
    zip_stat_init(&st);
    double mb = -1;
    for (const char* part : {"content.xml", "word/document.xml"}) {
        if (zip_stat(z, part, 0, &st) == 0) {
            mb = static_cast<double>(st.size) / (1 << 20);
            break;
        }
    }
    zip_discard(z);
    return mb;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The converter's problem lines ("  !! ..."), a few of them and a count.
void report_problems(const std::string& label, const std::string& log) {
    std::istringstream lines(read_text(log));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        if (line.find("!!") == std::string::npos) continue;
        if (++count <= 3) std::printf("  note (%s): converter said: %s\n", label.c_str(), line.c_str());
    }
    if (count > 3) std::printf("  note (%s): ... %d problem lines in all (see %s)\n", label.c_str(), count, log.c_str());
}

struct Case {
    std::string label;
    std::string package;
    double mb = 0;
    double conv_s = 0, floor_s = 0, conv_cpu = 0, floor_cpu = 0, conv_rss = 0, floor_rss = 0;
    double tex_mb = 0;
    bool failed = false;
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: run_bench --converter PATH --floor PATH --work DIR [--runs N] [--linear A:B] "
                 "LABEL=PACKAGE...\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::string converter, floor_program, work, linear;
    int runs = 5;
    std::vector<Case> cases;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--converter") converter = value();
        else if (a == "--floor") floor_program = value();
        else if (a == "--work") work = value();
        else if (a == "--runs") runs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--linear") linear = value();
        else if (auto eq = a.find('='); eq != std::string::npos) cases.push_back({a.substr(0, eq), a.substr(eq + 1)});
        else usage();
    }
    if (converter.empty() || floor_program.empty() || work.empty() || cases.empty()) usage();
    for (const std::string& p : {converter, floor_program}) {
        if (::access(p.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "run_bench: %s is not an executable; build it first\n", p.c_str());
            return 1;
        }
    }
    fs::create_directories(work);
    converter = fs::absolute(converter).string();
    floor_program = fs::absolute(floor_program).string();

    std::printf("%d runs of each program per package, alternating, after one unmeasured run each\n", runs);
    if (double load[1]; ::getloadavg(load, 1) == 1) {
        std::printf("load average %.2f on %ld cores%s\n", load[0], ::sysconf(_SC_NPROCESSORS_ONLN),
                    load[0] > 1.0 ? ": other work is running, wall times will be noisy (cpu times less so)" : "");
    }
    std::printf("\n");
    std::fflush(stdout);
    for (Case& c : cases) {
        c.mb = content_mb(c.package);
        if (c.mb < 0) {
            std::fprintf(stderr, "run_bench: no content.xml or word/document.xml in %s\n", c.package.c_str());
            return 1;
        }
        std::string out_dir = work + "/" + c.label + ".out";
        std::string conv_log = work + "/" + c.label + ".converter.log";
        std::string floor_log = work + "/" + c.label + ".floor.log";
        std::vector<std::string> conv_args = {converter, "in=" + c.package, "out=" + out_dir};
        std::vector<std::string> floor_args = {floor_program, c.package};
        std::vector<double> cs, fs_, cc, fc, cr, fr;
        for (int k = 0; k <= runs; ++k) {
            fs::remove_all(out_dir);
            fs::create_directories(out_dir);
            Sample a = run(conv_args, conv_log);
            Sample b = run(floor_args, floor_log);
            if (a.status != 0 || b.status != 0) {
                std::printf("  %s: converter exit %d, floor exit %d (logs in %s)\n", c.label.c_str(), a.status,
                            b.status, work.c_str());
                c.failed = true;
                break;
            }
            if (k == 0) {
                report_problems(c.label, conv_log);
                std::error_code ec;
                auto size = fs::file_size(out_dir + "/main.tex", ec);
                if (ec || size == 0) {
                    std::printf("  %s: the converter wrote no main.tex\n", c.label.c_str());
                    c.failed = true;
                    break;
                }
                c.tex_mb = static_cast<double>(size) / (1 << 20);
                continue;  // the unmeasured run: files now in the page cache
            }
            cs.push_back(a.seconds);
            cc.push_back(a.cpu);
            fc.push_back(b.cpu);
            cr.push_back(a.rss_mb);
            fs_.push_back(b.seconds);
            fr.push_back(b.rss_mb);
        }
        if (c.failed) continue;
        c.conv_s = median(cs);
        c.floor_s = median(fs_);
        c.conv_cpu = median(cc);
        c.floor_cpu = median(fc);
        c.conv_rss = median(cr);
        c.floor_rss = median(fr);
        std::printf("  %-12s done: converter %.3f s, floor %.3f s\n", c.label.c_str(), c.conv_s, c.floor_s);
        std::fflush(stdout);
    }

    std::printf("\nTime (medians; ratio = converter / floor; target ratio <= %.1f at 20 and 100 MB)\n", kTimeRatio);
    std::printf("%-12s %8s %8s | %9s %9s %6s %4s | %9s %9s %6s\n", "package", "content", "main.tex", "conv wall",
                "floor wall", "ratio", "ok", "conv cpu", "floor cpu", "ratio");
    std::printf("%s\n", std::string(94, '-').c_str());
    for (const Case& c : cases) {
        if (c.failed) {
            std::printf("%-12s %5.1f MB   FAILED\n", c.label.c_str(), c.mb);
            continue;
        }
        double ratio = c.conv_s / c.floor_s;
        std::printf("%-12s %5.1f MB %5.1f MB | %7.3f s %8.3f s %6.2f %4s | %7.3f s %7.3f s %6.2f\n", c.label.c_str(),
                    c.mb, c.tex_mb, c.conv_s, c.floor_s, ratio, ratio <= kTimeRatio ? "yes" : "NO", c.conv_cpu,
                    c.floor_cpu, c.conv_cpu / c.floor_cpu);
    }
    std::printf("\nPeak memory (medians of ru_maxrss; limit = floor + %.0f%% of the main part + %.0f MB)\n",
                kMemoryShareOfContent * 100, kMemorySlackMb);
    std::printf("%-12s %8s | %9s %9s %9s %9s %4s\n", "package", "content", "conv RSS", "floor RSS", "limit", "over floor", "ok");
    std::printf("%s\n", std::string(72, '-').c_str());
    for (const Case& c : cases) {
        if (c.failed) continue;
        double limit = c.floor_rss + kMemoryShareOfContent * c.mb + kMemorySlackMb;
        std::printf("%-12s %5.1f MB | %6.1f MB %6.1f MB %6.1f MB %7.1f MB %4s\n", c.label.c_str(), c.mb, c.conv_rss,
                    c.floor_rss, limit, c.conv_rss - c.floor_rss, c.conv_rss <= limit ? "yes" : "NO");
    }

    if (auto colon = linear.find(':'); colon != std::string::npos) {
        std::string small = linear.substr(0, colon), large = linear.substr(colon + 1);
        auto find = [&](const std::string& l) -> const Case* {
            for (const Case& c : cases) {
                if (c.label == l && !c.failed) return &c;
            }
            return nullptr;
        };
        const Case* a = find(small);
        const Case* b = find(large);
        if (a != nullptr && b != nullptr) {
            double ca = a->conv_s / a->mb, cb = b->conv_s / b->mb;
            double fa = a->floor_s / a->mb, fb = b->floor_s / b->mb;
            std::printf("\nlinearity, seconds per MB of the main part (%s -> %s):\n", small.c_str(), large.c_str());
            std::printf("  converter %.4f -> %.4f  (x%.2f)\n", ca, cb, cb / ca);
            std::printf("  floor     %.4f -> %.4f  (x%.2f)\n", fa, fb, fb / fa);
            double cca = a->conv_cpu / a->mb, ccb = b->conv_cpu / b->mb;
            std::printf("  converter cpu %.4f -> %.4f  (x%.2f)\n", cca, ccb, ccb / cca);
            std::printf("  peak RSS per MB: converter %.2f -> %.2f, floor %.2f -> %.2f\n", a->conv_rss / a->mb,
                        b->conv_rss / b->mb, a->floor_rss / a->mb, b->floor_rss / b->mb);
        }
    }
    bool any_failed = std::any_of(cases.begin(), cases.end(), [](const Case& c) { return c.failed; });
    return any_failed ? 1 : 0;
}
