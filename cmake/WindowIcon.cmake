# (filled in by the WindowIcon build step)
