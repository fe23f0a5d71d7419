#include <QCoreApplication>

#include <benchmark/benchmark.h>

// One main for every benchmark file: Qt objects such as timers want an
// application object, and Google Benchmark parses the rest of the arguments.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
