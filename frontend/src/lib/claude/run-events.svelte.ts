// A run's events for the screen: the core hands the page many lines in one
// task, so events are collected outside deep reactivity and published once per
// animation frame; a screen never redraws per line.
import type { ClaudeEvent } from './types';

const nextFrame = (draw: () => void): void => {
	if (typeof requestAnimationFrame === 'function') requestAnimationFrame(draw);
	else setTimeout(draw, 16);
};

export class RunEvents {
	/** What is drawn: replaced (never mutated) at most once per frame. */
	events: readonly ClaudeEvent[] = $state.raw([]);
	#pending: ClaudeEvent[] = [];
	#scheduled = false;

	/** The listener to hand to `claudeClient.run` or `promptRun`. */
	readonly push = (event: ClaudeEvent): void => {
		this.#pending.push(event);
		if (this.#scheduled) return;
		this.#scheduled = true;
		nextFrame(() => this.#publish());
	};

	/** Drops everything, for a new run in the same place. */
	clear(): void {
		this.#pending = [];
		this.events = [];
	}

	#publish(): void {
		this.#scheduled = false;
		if (this.#pending.length === 0) return;
		this.events = this.events.concat(this.#pending);
		this.#pending = [];
	}
}
