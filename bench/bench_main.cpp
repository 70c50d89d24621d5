// Runs the benchmarks, then prints every target with its measured ratio.
#include "bench_table.h"
#include "median.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

namespace {

// The targets the table judges, one list per kind. Rows are printed list by list, in the order the
// targets were added.
struct Targets {
    std::vector<Ratio> ratios;
    std::vector<Budget> budgets;
    std::vector<Allocations> allocations;
};

// A function-local static is built at its first use. Benchmark files add targets from their own
// static initialisers, which run before main and in no fixed order across files, so a plain global
// here might not be constructed yet when the first target arrives.
Targets& targets() {
    static Targets t;
    return t;
}

// Per benchmark: the runs of each repetition, and the median and max over
// repetitions where the library computed them (it may report only those).
struct Figures {
    std::map<std::string, std::vector<double>> time;  // ns per iteration
    // Keyed by benchmark name, then by counter name, with one value per repetition.
    std::map<std::string, std::map<std::string, std::vector<double>>> counters;
    // Filled only from a run the library labels "median"; lookUp prefers this to a median worked
    // out here.
    std::map<std::string, double> medianTime;
    std::map<std::string, std::map<std::string, double>> medianCounters;
    std::map<std::string, std::map<std::string, double>> maxCounters;
    // One message per benchmark; a later failure of the same benchmark replaces the earlier one.
    std::map<std::string, std::string> errors;
};

// The adjusted time is in the run's own unit, and the multiplier is that unit's count per second.
// A run of 2.5 ms gives 2.5 * 1e9 / 1e3 = 2,500,000 ns, so benchmarks reported in different units
// can still be divided by each other.
double toNs(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

// Keeps every result while the console shows them as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // Keeps a reference, so the Figures object must outlive the reporter; main declares it first.
    explicit CollectingReporter(Figures& f) : figures(f) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The name without any aggregate suffix, so repetitions and their median and max share
            // one key, the one the targets were added under.
            const std::string& name = run.run_name.function_name;
            // A failed run carries no usable time or counters, so only its message is kept.
            if (run.error_occurred) {
                figures.errors[name] = run.error_message;
                continue;
            }
            if (run.run_type == Run::RT_Iteration) {
                figures.time[name].push_back(toNs(run));
                for (const auto& c : run.counters) {
                    figures.counters[name][c.first].push_back(c.second.value);
                }
            } else if (run.aggregate_name == "median") {
                figures.medianTime[name] = toNs(run);
                for (const auto& c : run.counters) {
                    figures.medianCounters[name][c.first] = c.second.value;
                }
            } else if (run.aggregate_name == "max") {
                for (const auto& c : run.counters) {
                    figures.maxCounters[name][c.first] = c.second.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    Figures& figures;
};

// False with a reason when the figure was not measured.
bool lookUp(const Figures& f, const Figure& fig, double& value, std::string& why) {
    // One failed repetition rules out the whole benchmark, even if others succeeded, and its
    // message becomes the reason in the table.
    const auto err = f.errors.find(fig.benchmark);
    if (err != f.errors.end()) {
        why = err->second;
        return false;
    }
    // An empty counter name asks for the time. The library's median comes first; the repetitions
    // are used when it reported none.
    if (fig.counter.empty()) {
        const auto m = f.medianTime.find(fig.benchmark);
        const auto t = f.time.find(fig.benchmark);
        if (m != f.medianTime.end()) {
            value = m->second;
        } else if (t != f.time.end()) {
            value = median(t->second);
        } else {
            why = "not run";
            return false;
        }
        return true;
    }
    const auto m = f.medianCounters.find(fig.benchmark);
    const auto c = f.counters.find(fig.benchmark);
    if (m != f.medianCounters.end() && m->second.count(fig.counter) != 0) {
        value = m->second.at(fig.counter);
    } else if (c != f.counters.end() && c->second.count(fig.counter) != 0) {
        value = median(c->second.at(fig.counter));
    } else {
        why = "not run";
        return false;
    }
    return true;
}

// The largest value of a counter over the repetitions.
bool largest(const Figures& f, const std::string& benchmark, const std::string& counter, double& value,
             std::string& why) {
    const auto err = f.errors.find(benchmark);
    if (err != f.errors.end()) {
        why = err->second;
        return false;
    }
    // The max aggregate exists only for benchmarks registered with a statistic of that name; for
    // others the maximum is taken over the repetitions kept.
    const auto m = f.maxCounters.find(benchmark);
    const auto c = f.counters.find(benchmark);
    if (m != f.maxCounters.end() && m->second.count(counter) != 0) {
        value = m->second.at(counter);
    } else if (c != f.counters.end() && c->second.count(counter) != 0) {
        const auto& v = c->second.at(counter);
        // The list is never empty here: a counter's entry is created by the push_back that adds
        // its first value.
        value = *std::max_element(v.begin(), v.end());
    } else {
        why = "not run";
        return false;
    }
    return true;
}

// One row of the table, as printed.
std::string row(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string row(const char* fmt, ...) {
    // vsnprintf cuts the row at 255 characters, so a long error message is shortened, not overrun.
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    return line;
}

// The rows repeat these widths. A ratio is printed as %9.2f plus an x, which fills the 10 columns
// given here.
const char* const tableHeader = "%-3s %-58s %10s %10s  %s\n";

// Prints the table; with rowsOut, also appends its rows to that file, so that
// a script running several benchmark programs can print one table of all.
void printTable(const Figures& f, const std::string& rowsOut) {
    int missed = 0;
    int unmeasured = 0;
    std::vector<std::string> rows;
    for (const Ratio& r : targets().ratios) {
        double num = 0, den = 0;
        std::string why;
        // The lookups stop at the first that fails, so the reason printed belongs to that figure.
        // The reference is tested last because it is the divisor below.
        if (!lookUp(f, r.measured, num, why) || !lookUp(f, r.reference, den, why) || den <= 0) {
            rows.push_back(row("%-3s %-58s %10s %9.2fx  not measured: %s", r.id.c_str(), r.what.c_str(), "-", r.target,
                               why.c_str()));
            ++unmeasured;
            continue;
        }
        const double ratio = num / den;
        const bool met = ratio <= r.target;
        missed += met ? 0 : 1;
        rows.push_back(row("%-3s %-58s %9.2fx %9.2fx  %s", r.id.c_str(), r.what.c_str(), ratio, r.target,
                           met ? "yes" : "NO"));
    }
    for (const Budget& b : targets().budgets) {
        double num = 0, den = 0, allowance = 0;
        std::string why;
        if (!lookUp(f, b.measured, num, why) || !lookUp(f, b.reference, den, why) ||
            !lookUp(f, b.allowance, allowance, why) || den <= 0) {
            rows.push_back(row("%-3s %-58s %10s %10s  not measured: %s", b.id.c_str(), b.what.c_str(), "-", "-",
                               why.c_str()));
            ++unmeasured;
            continue;
        }
        const double ratio = num / den;
        // With a reference of 100 ns, an allowance of 20 ns and a factor of 2, the target is (100
        // + 40) / 100 = 1.40x; a measured 130 ns gives 1.30x and meets it.
        const double target = (den + b.factor * allowance) / den;
        const bool met = ratio <= target;
        missed += met ? 0 : 1;
        rows.push_back(row("%-3s %-58s %9.2fx %9.2fx  %s", b.id.c_str(), b.what.c_str(), ratio, target,
                           met ? "yes" : "NO"));
    }
    for (const Allocations& a : targets().allocations) {
        double worst = 0;
        std::string why;
        if (!largest(f, a.benchmark, "allocs_per_frame", worst, why)) {
            rows.push_back(row("%-3s %-58s %10s %10.0f  not measured: %s", a.id.c_str(), a.what.c_str(), "-",
                               a.target, why.c_str()));
            ++unmeasured;
            continue;
        }
        // The comparison uses the unrounded value: with a target of 0, one allocation in 1000
        // iterations is 0.001, which prints as 0.00 but is a miss.
        const bool met = worst <= a.target;
        missed += met ? 0 : 1;
        rows.push_back(row("%-3s %-58s %10.2f %10.0f  %s", a.id.c_str(), a.what.c_str(), worst, a.target,
                           met ? "yes" : "NO"));
    }
    std::printf("\n");
    std::printf(tableHeader, "#", "target", "measured", "target", "met");
    for (const std::string& line : rows) {
        std::printf("%s\n", line.c_str());
    }
    // Unmeasured rows are counted apart and don't change the heading, so a filtered run can still
    // say "targets".
    std::printf("\n%s: %d missed, %d not measured\n", missed == 0 ? "targets" : "TARGETS MISSED", missed, unmeasured);
    if (!rowsOut.empty()) {
        if (std::FILE* out = std::fopen(rowsOut.c_str(), "a")) {
            for (const std::string& line : rows) {
                std::fprintf(out, "%s\n", line.c_str());
            }
            std::fclose(out);
        } else {
            std::fprintf(stderr, "cannot write %s\n", rowsOut.c_str());
        }
    }
}

}  // namespace

void addRatio(Ratio r) { targets().ratios.push_back(std::move(r)); }
void addBudget(Budget b) { targets().budgets.push_back(std::move(b)); }
void addAllocations(Allocations a) { targets().allocations.push_back(std::move(a)); }

}  // namespace bench

int main(int argc, char** argv) {
    // --kz_rows_out=FILE: ours, taken out before the library reads the rest.
    std::string rowsOut;
    // Starts at 1 to keep the program name.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.compare(0, 14, "--kz_rows_out=") == 0) {
            rowsOut = arg.substr(14);
        } else {
            // Closes the gap in place; kept never passes i, so no unread argument is overwritten.
            // If the option is repeated, the last one wins.
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    // Initialize removes the options it knows, so anything left is a mistake and ends the program
    // before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::Figures figures;
    bench::CollectingReporter reporter(figures);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Needs the finished run, since the reporter fills the figures during it. A missed target
    // shows in the table only; the exit status stays 0.
    bench::printTable(figures, rowsOut);
    return 0;
}
