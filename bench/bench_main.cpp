// Runs the benchmarks, then prints every target with its measured ratio.
#include "bench_table.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

namespace {

struct Targets {
    std::vector<Ratio> ratios;
    std::vector<Allocations> allocations;
    std::vector<Pending> pending;
};

Targets& targets() {
    static Targets t;
    return t;
}

struct Figures {
    std::map<std::string, std::vector<double>> time;  // ns per iteration, one per repetition
    std::map<std::string, std::map<std::string, std::vector<double>>> counters;
    std::map<std::string, std::string> errors;
};

// Keeps every per-repetition result while the console shows them as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    explicit CollectingReporter(Figures& f) : figures(f) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) {
                continue;
            }
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred) {
                figures.errors[name] = run.error_message;
                continue;
            }
            const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            figures.time[name].push_back(ns);
            for (const auto& c : run.counters) {
                figures.counters[name][c.first].push_back(c.second.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    Figures& figures;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// False with a reason when the figure was not measured.
bool lookUp(const Figures& f, const Figure& fig, double& value, std::string& why) {
    const auto err = f.errors.find(fig.benchmark);
    if (err != f.errors.end()) {
        why = err->second;
        return false;
    }
    if (fig.counter.empty()) {
        const auto t = f.time.find(fig.benchmark);
        if (t == f.time.end()) {
            why = "not run";
            return false;
        }
        value = median(t->second);
        return true;
    }
    const auto b = f.counters.find(fig.benchmark);
    if (b == f.counters.end() || b->second.count(fig.counter) == 0) {
        why = "not run";
        return false;
    }
    value = median(b->second.at(fig.counter));
    return true;
}

void printTable(const Figures& f) {
    int missed = 0;
    int unmeasured = 0;
    std::printf("\n%-3s %-58s %10s %10s  %s\n", "#", "target", "measured", "target", "met");
    for (const Ratio& r : targets().ratios) {
        double num = 0, den = 0;
        std::string why;
        if (!lookUp(f, r.measured, num, why) || !lookUp(f, r.reference, den, why) || den <= 0) {
            std::printf("%-3s %-58s %10s %9.2fx  not measured: %s\n", r.id.c_str(), r.what.c_str(), "-", r.target,
                        why.c_str());
            ++unmeasured;
            continue;
        }
        const double ratio = num / den;
        const bool met = ratio <= r.target;
        missed += met ? 0 : 1;
        std::printf("%-3s %-58s %9.2fx %9.2fx  %s\n", r.id.c_str(), r.what.c_str(), ratio, r.target,
                    met ? "yes" : "NO");
    }
    for (const Pending& p : targets().pending) {
        std::printf("%-3s %-58s %10s %10s  not measured: %s\n", p.id.c_str(), p.what.c_str(), "-", p.target.c_str(),
                    p.why.c_str());
        ++unmeasured;
    }
    for (const Allocations& a : targets().allocations) {
        const auto err = f.errors.find(a.benchmark);
        const auto b = f.counters.find(a.benchmark);
        if (err != f.errors.end() || b == f.counters.end() || b->second.count("allocs_per_frame") == 0) {
            std::printf("%-3s %-58s %10s %10.0f  not measured: %s\n", a.id.c_str(), a.what.c_str(), "-", a.target,
                        err != f.errors.end() ? err->second.c_str() : "not run");
            ++unmeasured;
            continue;
        }
        const auto& v = b->second.at("allocs_per_frame");
        const double worst = *std::max_element(v.begin(), v.end());
        const bool met = worst <= a.target;
        missed += met ? 0 : 1;
        std::printf("%-3s %-58s %10.2f %10.0f  %s\n", a.id.c_str(), a.what.c_str(), worst, a.target,
                    met ? "yes" : "NO");
    }
    std::printf("\n%s: %d missed, %d not measured\n", missed == 0 ? "targets" : "TARGETS MISSED", missed, unmeasured);
}

}  // namespace

void addRatio(Ratio r) { targets().ratios.push_back(std::move(r)); }
void addAllocations(Allocations a) { targets().allocations.push_back(std::move(a)); }
void addPending(Pending p) { targets().pending.push_back(std::move(p)); }

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::Figures figures;
    bench::CollectingReporter reporter(figures);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::printTable(figures);
    return 0;
}
