// A run's events for the screen: the core hands the page many lines in one
// task, so events are collected outside deep reactivity and published once per
// animation frame; a screen never redraws per line.
import type { ClaudeEvent } from './types';

const nextFrame = (draw: () => void): void => {
	if (typeof requestAnimationFrame === 'function') requestAnimationFrame(draw);
	else setTimeout(draw, 16);
};

// Which list published an array, and since which clear: two arrays of one
// list and one round are the same items, the longer one with more at the end.
interface Round {
	list: object;
	round: number;
}
const rounds = new WeakMap<readonly unknown[], Round>();

/** Whether `later` holds `earlier`'s items and then only new ones: a FrameList grew it. */
export function grewFrom(later: readonly unknown[], earlier: readonly unknown[]): boolean {
	const a = rounds.get(later);
	const b = rounds.get(earlier);
	return !!a && !!b && a.list === b.list && a.round === b.round && later.length >= earlier.length;
}

/**
 * Each publish copies the whole list, so a long one waits a frame more per
 * this many items: a stream of a hundred thousand lines still draws several
 * times a second, and copying never takes most of a frame.
 */
export const ITEMS_PER_FRAME_WAITED = 20_000;

/** A list that grows from a stream: what arrives within one frame is drawn once. */
export class FrameList<T> {
	/** What is drawn: replaced (never mutated) at most once per frame. */
	items: readonly T[] = $state.raw([]);
	#pending: T[] = [];
	#scheduled = false;
	#round: Round = { list: this, round: 0 };

	constructor() {
		rounds.set(this.items, this.#round);
	}

	/** The listener to hand to `claudeClient.run` or `promptRun`. */
	readonly push = (item: T): void => {
		this.#pending.push(item);
		if (this.#scheduled) return;
		this.#scheduled = true;
		let frames = 1 + Math.floor(this.items.length / ITEMS_PER_FRAME_WAITED);
		const publish = () => {
			if (--frames > 0) return nextFrame(publish);
			this.#scheduled = false;
			this.flush();
		};
		nextFrame(publish);
	};

	/** Publishes what is pending now, without waiting for the frame: the stream ended. */
	flush(): void {
		if (this.#pending.length === 0) return;
		const items = this.items.concat(this.#pending);
		rounds.set(items, this.#round);
		this.items = items;
		this.#pending = [];
	}

	/** Drops everything, for a new run in the same place. */
	clear(): void {
		this.#pending = [];
		this.#round = { list: this, round: this.#round.round + 1 };
		const items: T[] = [];
		rounds.set(items, this.#round);
		this.items = items;
	}
}

export class RunEvents extends FrameList<ClaudeEvent> {
	get events(): readonly ClaudeEvent[] {
		return this.items;
	}
}
