// The catalogue picker's search: nothing under two letters, one search 200 ms
// after the last keystroke, at most 12 products; a failed search is no products.
import type { Product } from '$lib/agent/catalog';

export const PICK_WAIT_MS = 200;
export const PICK_MAX = 12;
export const PICK_CLOSE_MS = 150;

export class PickerState {
	text = $state('');
	results: Product[] = $state([]);
	listOpen = $state(false);
	#timer: ReturnType<typeof setTimeout> | null = null;
	#closeTimer: ReturnType<typeof setTimeout> | null = null;

	constructor(private readonly search: (text: string) => Promise<Product[]>) {}

	input(value: string): void {
		this.text = value;
		if (this.#timer !== null) clearTimeout(this.#timer);
		this.#timer = null;
		if (value.trim().length < 2) {
			this.results = [];
			this.listOpen = false;
			return;
		}
		this.#timer = setTimeout(async () => {
			this.#timer = null;
			let found: Product[];
			try {
				found = await this.search(value);
			} catch {
				found = [];
			}
			this.results = (Array.isArray(found) ? found : []).slice(0, PICK_MAX);
			this.listOpen = true;
		}, PICK_WAIT_MS);
	}

	focus(): void {
		if (this.#closeTimer !== null) clearTimeout(this.#closeTimer);
		this.#closeTimer = null;
		if (this.results.length > 0) this.listOpen = true;
	}

	/** Closes a little later, so that a click on a result still lands. */
	blur(): void {
		this.#closeTimer = setTimeout(() => {
			this.#closeTimer = null;
			this.listOpen = false;
		}, PICK_CLOSE_MS);
	}

	/** After a pick: the field and the results emptied, the list closed. */
	clear(): void {
		if (this.#timer !== null) clearTimeout(this.#timer);
		this.#timer = null;
		this.text = '';
		this.results = [];
		this.listOpen = false;
	}

	dispose(): void {
		if (this.#timer !== null) clearTimeout(this.#timer);
		if (this.#closeTimer !== null) clearTimeout(this.#closeTimer);
	}
}
