.PHONY: demo test check fuzz clean bench bench-w1

demo:
	bash scripts/dev.sh demo

test:
	bash scripts/dev.sh test

check:
	bash scripts/dev.sh check

fuzz:
	bash scripts/dev.sh fuzz

bench:
	bash scripts/dev.sh bench $(if $(QUICK),--quick) $(if $(SCALING),--scaling)

bench-w1:
	bash scripts/dev.sh bench --workloads W1

clean:
	rm -rf build .cache
