.PHONY: demo test check clean

demo:
	bash scripts/dev.sh demo

test:
	bash scripts/dev.sh test

check:
	bash scripts/dev.sh check

clean:
	rm -rf build .cache
