# The capability set is compiled from constant tables in src/context/capability and checked
# against its expected table when it is built at start-up, so no generation step is needed here.
