# (filled in by the Capability build step)
