-- No work: the resident size of a run that only prints its checksum.
print(0)
