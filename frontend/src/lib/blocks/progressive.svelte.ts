// Long lists are drawn in batches, one per animation frame, so a folder of
// thousands of files or a table of 50,000 cells never blocks the page.

export class Progressive {
	shown = $state(0);
	#total = 0;
	#frame = 0;

	constructor(
		private readonly first = 150,
		private readonly step = 300
	) {}

	/** The list now has `total` entries: show them, a batch per frame. */
	update(total: number): void {
		this.#total = total;
		if (this.shown >= total) {
			this.shown = total;
			return;
		}
		this.shown = Math.max(this.shown, Math.min(total, this.first));
		this.#schedule();
	}

	/** Starts again from the first batch (another folder, another sheet). */
	restart(total: number): void {
		this.stop();
		this.shown = 0;
		this.update(total);
	}

	#schedule(): void {
		if (this.#frame || this.shown >= this.#total) return;
		this.#frame = requestAnimationFrame(() => {
			this.#frame = 0;
			this.shown = Math.min(this.#total, this.shown + this.step);
			this.#schedule();
		});
	}

	stop(): void {
		if (this.#frame) cancelAnimationFrame(this.#frame);
		this.#frame = 0;
	}
}
