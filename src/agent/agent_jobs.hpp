// Several databases of the list at once (--jobs=N): each database is converted by a process of
// this program of its own (--database=NAME), with its own connection, snapshot and Jet engine,
// at most N at a time, in the list's order. Their output reaches the standard streams as whole
// lines, each headed by its database's name ("[shop] Converting table ..."); their closing
// summaries are added up into one, printed in the same form. The trace log is shared: every
// process appends whole lines to it.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "converter/summary_text.hpp"

// Set in every job's environment: the job prints its summary even when silent.
inline constexpr const char* agent_job_variable = "VKP_AGENT_JOB";

struct agent_jobs_plan {
    std::string program;                   // this program's path
    std::vector<std::string> common_args;  // given to every job, before its --database=
    std::vector<std::string> databases;    // in the list's order
    unsigned jobs = 1;
};

struct agent_jobs_outcome {
    summary_totals totals;
    bool any_failed = false;  // a database failed, or its process ended without its summary
};

// Runs the plan. Each job runs in a process group of its own, so that only this process gets
// the terminal's signals; its stop handler passes each one on (agent_jobs_forward_signal). Once
// stop_signal is non-zero no further job is started; the call returns when every started job
// has ended.
agent_jobs_outcome run_agent_jobs(const agent_jobs_plan& plan, const volatile std::sig_atomic_t& stop_signal,
                                  std::FILE* out, std::FILE* err);

// Sends the signal to every running job; safe in a signal handler.
void agent_jobs_forward_signal(int signal_number) noexcept;
