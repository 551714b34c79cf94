// Long lists appear in batches, one per animation frame, so a list of
// thousands never blocks the first paint: `limit` grows until it covers the list.
export class FrameBatches {
	limit = $state(0);
	private frame: number | null = null;

	constructor(
		private readonly step = 100,
		private readonly schedule: (run: () => void) => number = (run) => requestAnimationFrame(run),
		private readonly cancel: (id: number) => void = (id) => cancelAnimationFrame(id)
	) {}

	/**
	 * Shows a list of `total`: what is shown already stays, at least one batch
	 * shows at once, and the rest follows frame by frame.
	 */
	show(total: number): void {
		this.stop();
		this.limit = Math.min(total, Math.max(this.step, this.limit));
		const grow = () => {
			this.frame = null;
			if (this.limit >= total) return;
			this.limit = Math.min(total, this.limit + this.step);
			if (this.limit < total) this.frame = this.schedule(grow);
		};
		if (this.limit < total) this.frame = this.schedule(grow);
	}

	/** A new list: start again from the first batch. */
	reset(): void {
		this.stop();
		this.limit = 0;
	}

	stop(): void {
		if (this.frame !== null) this.cancel(this.frame);
		this.frame = null;
	}
}
