// Hot paths of the script machine's data: value-stack pushes and pops, and array element access
// by index and by key.
#include "vm/HandleTable.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

#include <benchmark/benchmark.h>

namespace {

void pushAndPop(benchmark::State& state)
{
    // The stack is emptied before timing, so every iteration starts at the same depth: it pushes
    // 100 values and pops the same 100.
    vmDefaultStack.clear();
    for (auto _ : state) {
        for (int32_t i = 0; i < 100; ++i)
            vmPushInt(i);
        int32_t sum = 0;
        for (int i = 0; i < 100; ++i)
            sum += vmPopInt();
        benchmark::DoNotOptimize(sum);
    }
    // Each iteration does 100 pushes and 100 pops, which gives 200 items.
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(pushAndPop);

void elementAccess(benchmark::State& state)
{
    // The set and get loops use indexes 1 through 1000.
    CVeskoArray* array = CVeskoArray::create(VESKO_INT32, 1, 1000);
    uint32_t handle = array->handle();
    for (auto _ : state) {
        for (int32_t i = 1; i <= 1000; ++i)
            vmArraySet(handle, i, static_cast<uint32_t>(i));
        uint32_t sum = 0;
        for (int32_t i = 1; i <= 1000; ++i)
            sum += vmArrayGet(handle, i);
        benchmark::DoNotOptimize(sum);
    }
    // Each iteration does 1000 sets and 1000 gets, which gives 2000 items.
    state.SetItemsProcessed(state.iterations() * 2000);
    // The array is freed through its handle only after timing ends.
    freeArray(handle);
}
BENCHMARK(elementAccess);

void keyedAccess(benchmark::State& state)
{
    // The keys are stored once, before timing, so only the lookups are measured; some keys are
    // capitalised differently from others.
    CVeskoArray* array = CVeskoArray::create(VESKO_INT32, 1, 0);
    const char* keys[] = { "alpha", "Beta", "gamma", "DELTA", "epsilon", "zeta", "eta", "theta" };
    for (const char* key : keys)
        array->setByStrKey(key, 1);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const char* key : keys)
            sum += array->getByStrKey(key);
        benchmark::DoNotOptimize(sum);
    }
    // One lookup per key, so 8 items an iteration.
    state.SetItemsProcessed(state.iterations() * 8);
    freeArray(array->handle());
}
BENCHMARK(keyedAccess);

void createAndFree(benchmark::State& state)
{
    // Creation and freeing are both timed; DoNotOptimize keeps the created array from being
    // discarded.
    for (auto _ : state) {
        CVeskoArray* array = CVeskoArray::create(VESKO_CHAR, 1, 16);
        benchmark::DoNotOptimize(array);
        freeArray(array->handle());
    }
}
BENCHMARK(createAndFree);

}
