// The progress of a conversion run, written by the thread that converts and read by another
// (the wizard's window thread polls it every 200 ms). Counters have one writer each and are read
// without a lock; the two names are replaced whole under a short lock, so a reader always gets
// a complete copy and never a text that is being freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// A 32-bit count written by one thread only: the increment is a plain load and store (no
// locked instruction), cheap enough to run per row.
class progress_counter {
public:
    std::uint32_t get() const noexcept { return value_.load(std::memory_order_relaxed); }
    void set(std::uint32_t value) noexcept { value_.store(value, std::memory_order_relaxed); }
    void add_one() noexcept { set(get() + 1); }

private:
    std::atomic<std::uint32_t> value_{0};
};

// A text replaced by one thread while others read it.
class published_text {
public:
    void set(std::string text) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            text_.swap(text);
        }
        // the previous text is freed here, outside the lock
    }
    std::string get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// A 64-bit count for the run's summary; any thread may add to it.
class summary_counter {
public:
    std::uint64_t get() const noexcept { return value_.load(std::memory_order_relaxed); }
    void add(std::uint64_t n = 1) noexcept { value_.fetch_add(n, std::memory_order_relaxed); }
    void reset() noexcept { value_.store(0, std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> value_{0};
};

// A count kept by one thread for a while (the rows of one table), added to a summary counter
// once, when it goes (whichever way): a locked add per row would cost more than the row's count.
class summary_tally {
public:
    explicit summary_tally(summary_counter& to) noexcept : to_(to) {}
    ~summary_tally() { to_.add(count_); }
    summary_tally(const summary_tally&) = delete;
    summary_tally& operator=(const summary_tally&) = delete;
    void add_one() noexcept { ++count_; }

private:
    summary_counter& to_;
    std::uint64_t count_ = 0;
};

// The figures of a run's closing summary. Whoever leaves out part of a source that Access cannot
// hold (an index, a relationship, a default expression) adds to items_left_out.
struct run_summary {
    summary_counter databases_converted;
    summary_counter databases_failed;
    summary_counter tables_converted;  // complete
    summary_counter tables_failed;
    summary_counter tables_left_out;   // by the item's choice (tables=, exclude=)
    summary_counter views_as_queries;  // views=queries: saved as Access queries
    summary_counter views_as_tables;   // views=queries: converted as tables all the same
    summary_counter rows_copied;
    summary_counter values_left_empty;  // their row exceeded Access's row size
    summary_counter dates_left_empty;   // dates Access cannot hold (before the year 100, zero parts)
    summary_counter values_rounded;     // fractions of a second, decimals wider than Access holds
    summary_counter items_left_out;
};

// What the conversion is doing besides copying rows, for a display that would otherwise stand
// still: a source table being read before its first row (counting a view's rows evaluates it),
// the relationships added, the file written out as it is closed (its index trees are built
// then).
enum class progress_phase : std::uint32_t {
    idle,
    reading_table,
    copying_rows,
    adding_relationships,
    writing_file,
};

struct progress_record {
    published_text cur_database;
    published_text cur_table;
    published_text cur_file;  // the destination of the current database
    progress_counter phase;   // a progress_phase
    void set_phase(progress_phase p) noexcept { phase.set(static_cast<std::uint32_t>(p)); }
    progress_phase get_phase() const noexcept { return static_cast<progress_phase>(phase.get()); }
    progress_counter tables_done;
    progress_counter tables_total;
    progress_counter records_total;
    progress_counter records_done;
};

// Percent of the current database: the tables done, plus the current table's share by its rows.
// 100 when the database has no tables (or none is being converted).
unsigned progress_database_percent(std::uint32_t tables_done, std::uint32_t tables_total, std::uint32_t records_done,
                                   std::uint32_t records_total);
// Percent of the whole run: the databases done, plus the current database's share by its tables.
// 100 when the list is empty (also after a run that could not start).
unsigned progress_total_percent(std::uint32_t databases_done, std::uint32_t databases_total, std::uint32_t tables_done,
                                std::uint32_t tables_total);
