// The job that runs the queued checks of the final fit.
#include "fitter/holma/holma_queued_checks.h"

#include "kfm_put/put_spmd_job_void_ptr.h"

#include <memory>

namespace {

constexpr int CHECK_THREADS = 4;

void run_one(void* item)
{
    const HOLMA_QUEUED_CHECK* queued = static_cast<const HOLMA_QUEUED_CHECK*>(item);
    queued->check(queued->env);
}

} // namespace

void holma_run_queued_checks(std::vector<HOLMA_QUEUED_CHECK>& checks)
{
    std::unique_ptr<PUT_SPMD_JOB_VOID_PTR> job(
        PUT_SPMD_JOB_VOID_PTR::create_job(run_one, CHECK_THREADS, false, nullptr, nullptr));
    for (HOLMA_QUEUED_CHECK& check : checks) job->add(&check);
    job->run_and_wait();
}
