// A run's events for the screen: the core hands the page many lines in one
// task, so events are collected outside deep reactivity and published once per
// animation frame; a screen never redraws per line.
import type { ClaudeEvent } from './types';

const nextFrame = (draw: () => void): void => {
	if (typeof requestAnimationFrame === 'function') requestAnimationFrame(draw);
	else setTimeout(draw, 16);
};

/** A list that grows from a stream: what arrives within one frame is drawn once. */
export class FrameList<T> {
	/** What is drawn: replaced (never mutated) at most once per frame. */
	items: readonly T[] = $state.raw([]);
	#pending: T[] = [];
	#scheduled = false;

	/** The listener to hand to `claudeClient.run` or `promptRun`. */
	readonly push = (item: T): void => {
		this.#pending.push(item);
		if (this.#scheduled) return;
		this.#scheduled = true;
		nextFrame(() => {
			this.#scheduled = false;
			this.flush();
		});
	};

	/** Publishes what is pending now, without waiting for the frame: the stream ended. */
	flush(): void {
		if (this.#pending.length === 0) return;
		this.items = this.items.concat(this.#pending);
		this.#pending = [];
	}

	/** Drops everything, for a new run in the same place. */
	clear(): void {
		this.#pending = [];
		this.items = [];
	}
}

export class RunEvents extends FrameList<ClaudeEvent> {
	get events(): readonly ClaudeEvent[] {
		return this.items;
	}
}
