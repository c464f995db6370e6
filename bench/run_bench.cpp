// Runs the converter and the two floors (bench/floor.cpp: the main part
// parsed whole, and parsed in pieces as it is inflated) on each package
// several times, alternating, and prints the median wall time and peak
// resident memory of each, the converter's time against the faster floor,
// its memory against the limit, and how time grows with size. Where
// valgrind is installed, each program also runs once under callgrind on the
// packages named by --callgrind, for instruction counts that the machine's
// load does not move.
//
//   run_bench --converter PATH --floor PATH --work DIR [--runs N]
//             [--linear LABEL:LABEL] [--callgrind LABEL,...|all|none]
//             LABEL=PACKAGE...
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

// Targets: converter time against the faster floor's, memory against a
// quarter of the main part plus a fixed allowance, and the time of the
// largest package against the time of the smaller one named by --linear.
constexpr double kTimeRatio = 1.3;
// Used with the slack below as share times main part plus slack: a 100 MB main part gives 0.25 *
// 100 + 16 = 41 MB.
constexpr double kMemoryShareOfContent = 0.25;
constexpr double kMemorySlackMb = 16.0;
// Compared with the plain ratio of the two wall times, not divided by the size ratio, so it only
// suits a pair of packages whose sizes fit it.
constexpr double kLinearLimit = 5.5;

// What one child process cost and how it ended; the figures mean little unless status is 0, so
// main checks that before keeping a sample.
struct Sample {
    double seconds = 0;
    double cpu = 0;  // user + system seconds
    double rss_mb = 0;
    int status = 0;  // exit status, or 128 + signal
};

// Forks, sends the child's stdout and stderr to `log`, and waits for it to end. args[0] must be a
// path, because execv does not search PATH. The log is truncated on every call, so it holds only
// the latest run that was given that name.
Sample run(const std::vector<std::string>& args, const std::string& log) {
    // The pointers refer to the strings in `args`, which outlive the exec; execv wants a null
    // pointer after the last one.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Started before fork, so creating the process and loading the program count towards the wall
    // time of converter and floors alike.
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
        // Reached only when execv failed. The message goes to the log when the redirection above
        // worked, and _exit leaves without flushing the stdio buffers copied from the parent,
        // which would print its pending output twice.
        std::perror(argv[0]);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, where getrusage with RUSAGE_CHILDREN would mix in
    // the earlier ones and keep the largest peak seen so far.
    if (::wait4(pid, &status, 0, &usage) < 0) {
        std::perror("wait4");
        std::exit(1);
    }
    auto t1 = std::chrono::steady_clock::now();
    Sample s;
    s.seconds = std::chrono::duration<double>(t1 - t0).count();
    // Whole seconds and microseconds are summed apart: 1.7 s user and 0.6 s system give 1 +
    // 1300000 / 1e6 = 2.3.
    s.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    s.rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    // A child killed by signal 9 gives 137, and one that could not be executed gives 127, so any
    // failure is nonzero.
    s.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return s;
}

// Sorts its own copy, leaving the caller's order alone. The input must not be empty. Five values
// give the one at index 2, four give the mean of those at indexes 1 and 2.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The size of the main part: content.xml, or word/document.xml in a Word
// package; a single-file document's is the whole file.
double content_mb(const std::string& package) {
    int error = 0;
    zip_t* z = zip_open(package.c_str(), ZIP_RDONLY, &error);
    if (z == nullptr) {
        // Only a file that libzip says is not a zip at all counts as a single-file document; any
        // other error in opening, or a size that cannot be read, gives -1.
        std::error_code ec;
        const auto size = fs::file_size(package, ec);
        return ec || error != ZIP_ER_NOZIP ? -1 : static_cast<double>(size) / (1 << 20);
    }
    zip_stat_t st;
    zip_stat_init(&st);
    // Stays -1 when the archive has neither part, which main takes as a reason to stop.
    double mb = -1;
    for (const char* part : {"content.xml", "word/document.xml"}) {
        // st.size is the uncompressed size, so the figure is the amount of XML to parse and not
        // the space it takes in the archive.
        if (zip_stat(z, part, 0, &st) == 0) {
            mb = static_cast<double>(st.size) / (1 << 20);
            break;
        }
    }
    // Closes the archive without writing anything back.
    zip_discard(z);
    return mb;
}

// A file that cannot be opened reads as an empty string, so callers see no lines rather than an
// error.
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
        // Counting goes on after the third line, so five problem lines print three notes and then
        // a total of 5.
        if (++count <= 3) std::printf("  note (%s): converter said: %s\n", label.c_str(), line.c_str());
    }
    if (count > 3)
        std::printf("  note (%s): ... %d problem lines in all (see %s)\n", label.c_str(), count, log.c_str());
}

// Medians of one program's runs on one package.
struct Medians {
    // Each median is taken on its own, so the three figures may come from different runs.
    double wall = 0, cpu = 0, rss = 0;
    long long instructions = -1;  // callgrind's total, -1 when not counted
};

// One LABEL=PACKAGE argument and all that is measured for it. Main fills it in package by package,
// and the tables read it afterwards; once `failed` is set the medians are not to be used.
struct Case {
    std::string label;
    std::string package;
    double mb = 0;
    Medians conv, whole, pieces;  // the converter and the two floors
    double tex_mb = 0;
    bool failed = false;
    // Chosen by wall time, with a tie going to pieces. The CPU column uses the same floor, even if
    // the other one used less CPU.
    const Medians& faster_floor() const { return pieces.wall <= whole.wall ? pieces : whole; }
};

// The directory of PATH that holds an executable `name`, or empty.
std::string find_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH means the current directory, as it does in a shell.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Runs `args` once under callgrind and gives the instructions it executed,
// -1 when the run or its output fails.
long long count_instructions(const std::string& valgrind, const std::vector<std::string>& args,
                             const std::string& profile, const std::string& log) {
    // Valgrind's own options must come before the program; whatever follows the program's path is
    // passed on to it.
    std::vector<std::string> full = {valgrind, "--tool=callgrind", "--callgrind-out-file=" + profile};
    full.insert(full.end(), args.begin(), args.end());
    // Valgrind hands on the program's own exit status, so this catches a failing program too, and
    // returns before a profile left by an earlier benchmark could be read.
    if (run(full, log).status != 0) return -1;
    std::istringstream lines(read_text(profile));
    std::string line;
    while (std::getline(lines, line)) {
        // The first such line decides. atoll skips the blank after the colon and stops at the
        // first non-digit: "totals: 123456" gives 123456.
        if (line.starts_with("totals:") || line.starts_with("summary:"))
            return std::atoll(line.c_str() + line.find(':') + 1);
    }
    return -1;
}

// `samples` must not be empty, as median needs a value. The instruction count is not set here and
// keeps its default of -1 until main counts it.
Medians medians(const std::vector<Sample>& samples) {
    std::vector<double> wall, cpu, rss;
    for (const Sample& s : samples) {
        wall.push_back(s.seconds);
        cpu.push_back(s.cpu);
        rss.push_back(s.rss_mb);
    }
    return {median(wall), median(cpu), median(rss)};
}

// 1234567 becomes "1.2 M"; the -1 of a missing count becomes "-".
std::string millions(long long n) {
    if (n < 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f M", static_cast<double>(n) / 1e6);
    return text;
}

// A zero divisor is treated like a missing count and gives "-".
std::string ratio_text(long long a, long long b) {
    if (a < 0 || b <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(a) / static_cast<double>(b));
    return text;
}

// Exits with 2, which sets a wrong command line apart from the 1 of a failed benchmark.
[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: run_bench --converter PATH --floor PATH --work DIR [--runs N] [--linear A:B] "
                         "[--callgrind LABEL,...|all|none] LABEL=PACKAGE...\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::string converter, floor_program, work, linear, callgrind = "none";
    int runs = 5;
    std::vector<Case> cases;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the option and moves `i` past it, so the loop does not read the
        // value as an argument of its own.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--converter")
            converter = value();
        else if (a == "--floor")
            floor_program = value();
        else if (a == "--work")
            work = value();
        else if (a == "--runs")
            runs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--linear")
            linear = value();
        else if (a == "--callgrind")
            callgrind = value();
        else if (auto eq = a.find('='); eq != std::string::npos) {
            // The split is at the first "=", so a package path may contain further ones but a
            // label may not.
            Case c;
            c.label = a.substr(0, eq);
            c.package = a.substr(eq + 1);
            cases.push_back(c);
        } else
            usage();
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
    // Empty either when counting is off or when valgrind was not found; `counted` needs no more
    // than that, and the notice below tells the two apart.
    const std::string valgrind = callgrind == "none" ? std::string() : find_program("valgrind");
    // The commas around both sides make only whole labels match: with "big,small" the search runs
    // in ",big,small,", where ",big," is found and ",bi," is not.
    auto counted = [&](const std::string& label) {
        return !valgrind.empty() &&
               (callgrind == "all" || ("," + callgrind + ",").find("," + label + ",") != std::string::npos);
    };

    std::printf("%d runs of each program per package (converter, floor parsing the part whole, floor parsing "
                "it in 1 MiB pieces), alternating, after one unmeasured run each\n",
                runs);
    std::printf("content: the main part of a package, the whole of a single-file document (fodt-, opc-)\n");
    if (double load[1]; ::getloadavg(load, 1) == 1) {
        std::printf("load average %.2f on %ld cores%s\n", load[0], ::sysconf(_SC_NPROCESSORS_ONLN),
                    load[0] > 1.0 ? ": other work is running, wall times will be noisy (cpu times less so)" : "");
    }
    if (callgrind != "none" && valgrind.empty())
        std::printf("valgrind is not installed: no instruction counts (apt-get install valgrind)\n");
    std::printf("\n");
    // Flushed here and after each package so that progress shows during long runs even when stdout
    // is a pipe or a file.
    std::fflush(stdout);
    for (Case& c : cases) {
        c.mb = content_mb(c.package);
        // An unreadable package ends the whole benchmark before any table, unlike a failing run,
        // which only marks its own case.
        if (c.mb < 0) {
            std::fprintf(stderr, "run_bench: no content.xml or word/document.xml in %s\n", c.package.c_str());
            return 1;
        }
        const std::string out_dir = work + "/" + c.label + ".out";
        const std::string conv_log = work + "/" + c.label + ".converter.log";
        const std::string floor_log = work + "/" + c.label + ".floor.log";
        const std::vector<std::string> conv_args = {converter, "in=" + c.package, "out=" + out_dir};
        const std::vector<std::string> whole_args = {floor_program, "--whole", c.package};
        const std::vector<std::string> pieces_args = {floor_program, "--pieces", c.package};
        std::vector<Sample> conv, whole, pieces;
        // Counts from 0 to `runs` inclusive: with five runs there are six rounds, and round 0
        // gives no sample.
        for (int k = 0; k <= runs && !c.failed; ++k) {
            // Emptied each round, so that every conversion starts alike and a main.tex found after
            // round 0 was written by that round.
            fs::remove_all(out_dir);
            fs::create_directories(out_dir);
            // One run of each program per round, so that a change in the machine's load falls on
            // all three rather than on one.
            Sample a = run(conv_args, conv_log);
            Sample b = run(whole_args, floor_log);
            Sample d = run(pieces_args, floor_log);
            if (a.status != 0 || b.status != 0 || d.status != 0) {
                std::printf("  %s: converter exit %d, floors exit %d and %d (logs in %s)\n", c.label.c_str(), a.status,
                            b.status, d.status, work.c_str());
                c.failed = true;
                break;
            }
            // The log and the output are looked at in this round only, which prints the
            // converter's notes once per package.
            if (k == 0) {
                report_problems(c.label, conv_log);
                std::error_code ec;
                auto size = fs::file_size(out_dir + "/main.tex", ec);
                if (ec || size == 0) {
                    std::printf("  %s: the converter wrote no main.tex\n", c.label.c_str());
                    c.failed = true;
                }
                // When file_size fails, `size` is a huge number, but the case is already marked
                // failed, so this figure is not printed and the loop ends.
                c.tex_mb = static_cast<double>(size) / (1 << 20);
                continue;  // the unmeasured run: files now in the page cache
            }
            conv.push_back(a);
            whole.push_back(b);
            pieces.push_back(d);
        }
        // The sample vectors may be empty or cut short after a failure, so no medians are taken
        // from them.
        if (c.failed) continue;
        c.conv = medians(conv);
        c.whole = medians(whole);
        c.pieces = medians(pieces);
        std::printf("  %-12s done: converter %.3f s, floors %.3f s (whole) and %.3f s (pieces)\n", c.label.c_str(),
                    c.conv.wall, c.whole.wall, c.pieces.wall);
        std::fflush(stdout);
        if (counted(c.label)) {
            const std::string base = work + "/" + c.label;
            // Counting runs the converter once more, after the medians are taken, so valgrind's
            // slowdown does not touch the timings.
            fs::remove_all(out_dir);
            fs::create_directories(out_dir);
            c.conv.instructions = count_instructions(valgrind, conv_args, base + ".converter.callgrind", conv_log);
            c.whole.instructions = count_instructions(valgrind, whole_args, base + ".whole.callgrind", floor_log);
            c.pieces.instructions = count_instructions(valgrind, pieces_args, base + ".pieces.callgrind", floor_log);
            std::printf("  %-12s counted: converter %s, floors %s (whole) and %s (pieces) instructions\n",
                        c.label.c_str(), millions(c.conv.instructions).c_str(), millions(c.whole.instructions).c_str(),
                        millions(c.pieces.instructions).c_str());
            std::fflush(stdout);
        }
    }

    std::printf("\nTime (medians; ratio = converter / the faster floor; target ratio <= %.1f)\n", kTimeRatio);
    std::printf("%-12s %8s %8s | %9s %9s %9s %6s %4s | %9s %9s %6s\n", "package", "content", "main.tex", "conv wall",
                "whole", "pieces", "ratio", "ok", "conv cpu", "floor cpu", "ratio");
    std::printf("%s\n", std::string(104, '-').c_str());
    for (const Case& c : cases) {
        // The time table names a failed package; the later ones leave it out.
        if (c.failed) {
            std::printf("%-12s %5.1f MB   FAILED\n", c.label.c_str(), c.mb);
            continue;
        }
        const Medians& floor = c.faster_floor();
        const double ratio = c.conv.wall / floor.wall;
        std::printf("%-12s %5.1f MB %5.1f MB | %7.3f s %7.3f s %7.3f s %6.2f %4s | %7.3f s %7.3f s %6.2f\n",
                    c.label.c_str(), c.mb, c.tex_mb, c.conv.wall, c.whole.wall, c.pieces.wall, ratio,
                    ratio <= kTimeRatio ? "yes" : "NO", c.conv.cpu, floor.cpu, c.conv.cpu / floor.cpu);
    }

    // The table appears only if some converter count succeeded. A floor whose own count failed
    // still gets its row, with "-" in its columns.
    if (std::any_of(cases.begin(), cases.end(), [](const Case& c) { return c.conv.instructions >= 0; })) {
        std::printf("\nInstructions (callgrind, one run each; ratios = converter / floor)\n");
        std::printf("%-12s %8s | %12s %12s %12s | %8s %8s\n", "package", "content", "converter", "whole", "pieces",
                    "/ whole", "/ pieces");
        std::printf("%s\n", std::string(84, '-').c_str());
        for (const Case& c : cases) {
            if (c.failed || c.conv.instructions < 0) continue;
            std::printf("%-12s %5.1f MB | %12s %12s %12s | %8s %8s\n", c.label.c_str(), c.mb,
                        millions(c.conv.instructions).c_str(), millions(c.whole.instructions).c_str(),
                        millions(c.pieces.instructions).c_str(),
                        ratio_text(c.conv.instructions, c.whole.instructions).c_str(),
                        ratio_text(c.conv.instructions, c.pieces.instructions).c_str());
        }
    }

    std::printf("\nPeak memory (medians of ru_maxrss; limit = %.0f%% of the main part + %.0f MB)\n",
                kMemoryShareOfContent * 100, kMemorySlackMb);
    std::printf("%-12s %8s | %9s %9s %9s %9s %4s\n", "package", "content", "conv RSS", "whole", "pieces", "limit",
                "ok");
    std::printf("%s\n", std::string(72, '-').c_str());
    for (const Case& c : cases) {
        if (c.failed) continue;
        const double limit = kMemoryShareOfContent * c.mb + kMemorySlackMb;
        std::printf("%-12s %5.1f MB | %6.1f MB %6.1f MB %6.1f MB %6.1f MB %4s\n", c.label.c_str(), c.mb, c.conv.rss,
                    c.whole.rss, c.pieces.rss, limit, c.conv.rss <= limit ? "yes" : "NO");
    }

    // Without a colon in --linear the section is left out, as it is when either label is unknown
    // or its case failed.
    if (auto colon = linear.find(':'); colon != std::string::npos) {
        std::string small = linear.substr(0, colon), large = linear.substr(colon + 1);
        // The pointer stays valid because `cases` no longer changes; with a repeated label, the
        // first case that did not fail is taken.
        auto find = [&](const std::string& l) -> const Case* {
            for (const Case& c : cases) {
                if (c.label == l && !c.failed) return &c;
            }
            return nullptr;
        };
        const Case* a = find(small);
        const Case* b = find(large);
        if (a != nullptr && b != nullptr) {
            const double times = b->conv.wall / a->conv.wall;
            std::printf("\nlinearity (%s -> %s, main part x%.2f):\n", small.c_str(), large.c_str(), b->mb / a->mb);
            std::printf("  converter wall x%.2f (target <= %.1f: %s), cpu x%.2f\n", times, kLinearLimit,
                        times <= kLinearLimit ? "yes" : "NO", b->conv.cpu / a->conv.cpu);
            std::printf("  faster floor wall x%.2f\n", b->faster_floor().wall / a->faster_floor().wall);
            // Dividing by size shows whether memory is mostly fixed or grows with the input: 20 MB
            // for a 10 MB part is 2.00, and 30 MB for a 100 MB part is 0.30.
            std::printf("  peak RSS per MB: converter %.2f -> %.2f, pieces floor %.2f -> %.2f\n", a->conv.rss / a->mb,
                        b->conv.rss / b->mb, a->pieces.rss / a->mb, b->pieces.rss / b->mb);
        }
    }
    // Only failed cases change the exit status; a missed target prints NO in its table and still
    // ends with 0.
    bool any_failed = std::any_of(cases.begin(), cases.end(), [](const Case& c) { return c.failed; });
    return any_failed ? 1 : 0;
}
