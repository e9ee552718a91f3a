// The last step of a selection pass: confirmation, the report archive, its
// delivery (copy for a local call, DSZ batch for a remote caller) and accounting.
#pragma once

namespace report {

// Confirms the chosen style, builds CARn.ZIP in the working directory, delivers
// it and counts a delivered report in the caller's account and the caller log.
void report_and_download();

// Reads the caller's record again (other nodes count reports for the same caller);
// the account stays as it is when the record no longer holds the caller's name.
void refresh_account();

// Writes VELMSZ.BAT in the current directory after asking for the protocol;
// "Q" sets quit and leaves a batch file without a transfer line.
void write_download_batch();

} // namespace report
