// Evaluation of stored spectra against a baseline that does the same sums: N spectrum files of
// P points (the x/y files a measurement run writes) are evaluated by the program
// (Envelop_CalculatePower over the selected files) and by an awk script, each in a child
// process of its own, so that each one's CPU time and peak memory are its own. Both are run
// several times, alternately, on files that are in the page cache; the best run of each counts.
// The results must agree; the program exits with 1 when they differ or when the program is not
// faster than the baseline.
//
//   bench_spectrum_eval [--files N] [--points P] [--runs R]   (default 1000 files, 2000 points, 5)
#include "display/data_files.h"
#include "display/log_file.h"
#include "spectrum/envelop.h"
#include "spectrum/spectrum_state.h"
#include "tests/runtime/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCentre = 450;
constexpr int kWidth = 40;

// awk: the window sum of each file (the first line is the count), then each sum relative to
// the largest, as the program does it. The same ascending-x scan: points above the window end
// the file's sum.
constexpr const char* kAwk = R"(
FNR == 1 { k++; sum[k] = 0; done = 0; next }
done { next }
{ x = $1 + 0; if (x < lo) next; if (x > hi) { done = 1; next } sum[k] += $2 }
END {
  max = 0; for (i = 1; i <= k; i++) if (sum[i] > max) max = sum[i]
  for (i = 1; i <= k; i++) printf "%d %.9g\n", i, (max > 0 ? sum[i] / max : sum[i])
}
)";

struct Figures {
    double wall = 0.0, cpu = 0.0; // seconds
    long peakKb = 0;
    std::string output;
};

// Runs fn in a child process; its wall time, CPU time and peak resident memory.
template <typename Fn> Figures InChild(const std::string& outFile, Fn fn) {
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        fn();
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Figures f;
    f.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    f.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    f.peakKb = usage.ru_maxrss;
    std::ifstream in(outFile);
    std::stringstream text;
    text << in.rdbuf();
    f.output = text.str();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) f.output.clear();
    return f;
}

Figures Best(const std::vector<Figures>& runs) {
    return *std::min_element(runs.begin(), runs.end(),
                             [](const Figures& a, const Figures& b) { return a.wall < b.wall; });
}

// Both outputs list "number relative-power" lines; equal to 1e-6.
bool SameResults(const std::string& a, const std::string& b, int files) {
    std::istringstream ia(a), ib(b);
    int n = 0;
    double na = 0, pa = 0, nb = 0, pb = 0;
    while (ia >> na >> pa) {
        if (!(ib >> nb >> pb) || na != nb || std::fabs(pa - pb) > 1e-6) return false;
        ++n;
    }
    return n == files && !(ib >> nb);
}

} // namespace

int main(int argc, char** argv) {
    int files = 1000, points = 2000, runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0) files = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--points") == 0) points = std::max(2, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    TempFolder dir;
    std::vector<std::string> names;
    std::vector<double> x(static_cast<size_t>(points)), y(x.size());
    for (int f = 0; f < files; ++f) {
        // A spectrum of 250..700 nm with a peak that grows and shrinks from file to file.
        for (int i = 0; i < points; ++i) {
            x[i] = 250.0 + 450.0 * i / (points - 1);
            const double d = (x[i] - 450.0) / 20.0;
            y[i] = 1000.0 * (1.0 + 0.5 * std::sin(f * 0.1)) * std::exp(-0.5 * d * d) +
                   (i * 7919 + f * 104729) % 50;
        }
        names.push_back(dir.file("Run_" + std::to_string(f) + "_0.csv"));
        if (LogFile_OpenWriteDouble(nullptr, x.data(), y.data(), points, names.back(), 250, 700) !=
            1) {
            std::fprintf(stderr, "cannot write %s\n", names.back().c_str());
            return 1;
        }
    }
    const std::string programOut = dir.file("program.txt");
    const std::string awkOut = dir.file("awk.txt");
    const std::string script = dir.file("eval.awk");
    std::ofstream(script) << kAwk;

    std::vector<Figures> program, awk;
    for (int r = 0; r < runs; ++r) {
        program.push_back(InChild(programOut, [&] {
            LogFile_Record()->selectedFiles = names;
            const EnvelopResult result =
                Envelop_CalculatePower(Spectrum_Record(), kCentre, kWidth, 0, 0);
            FILE* out = std::fopen(programOut.c_str(), "w");
            for (size_t i = 0; i < result.powers.size(); ++i)
                std::fprintf(out, "%d %.9g\n", static_cast<int>(result.fileNumbers[i]),
                             result.powers[i]);
            std::fclose(out);
        }));
        awk.push_back(InChild(awkOut, [&] {
            const int fd = ::open(awkOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            std::vector<std::string> args = {"awk", "-F,",
                                             "-v",  "lo=" + std::to_string(kCentre - kWidth / 2),
                                             "-v",  "hi=" + std::to_string(kCentre + kWidth / 2),
                                             "-f",  script};
            args.insert(args.end(), names.begin(), names.end());
            std::vector<char*> argvAwk;
            for (auto& a : args)
                argvAwk.push_back(a.data());
            argvAwk.push_back(nullptr);
            ::execvp("awk", argvAwk.data());
            std::_Exit(127);
        }));
    }
    const Figures p = Best(program), a = Best(awk);
    const bool same = SameResults(p.output, a.output, files);
    std::printf("spectrum evaluation: %d files x %d points, window %d +- %d nm, best of %d runs\n",
                files, points, kCentre, kWidth / 2, runs);
    std::printf("%-22s %10s %10s %12s\n", "", "wall ms", "CPU ms", "peak RSS MB");
    std::printf("%-22s %10.1f %10.1f %12.1f\n", "program (Envelop_*)", p.wall * 1e3, p.cpu * 1e3,
                p.peakKb / 1024.0);
    std::printf("%-22s %10.1f %10.1f %12.1f\n", "awk baseline", a.wall * 1e3, a.cpu * 1e3,
                a.peakKb / 1024.0);
    std::printf("results agree: %s; program faster: %s (%.1fx wall, %.1fx CPU)\n",
                same ? "yes" : "NO", p.wall < a.wall ? "yes" : "NO", a.wall / p.wall,
                a.cpu / std::max(p.cpu, 1e-9));
    return same && p.wall < a.wall ? 0 : 1;
}
