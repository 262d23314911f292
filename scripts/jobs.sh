# Sourced by the scripts: how many jobs builds and test runs take, MORVANE_JOBS
# when set (a shared machine wants fewer than its processors), else one per
# processor.
jobs=${MORVANE_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "MORVANE_JOBS must be a positive whole number, not '$jobs'" >&2
  exit 2
fi
