.PHONY: demo test clean

demo:
	bash scripts/dev.sh demo

test:
	bash scripts/dev.sh test

clean:
	rm -rf build .cache
