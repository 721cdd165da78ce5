# (filled in by the AssetTable build step)
