import type { Component } from 'svelte';

/** Fetches a screen's chunk; `current` is its component once fetched. */
export interface ScreenLoader {
	(): Promise<Component<any>>;
	readonly current: Component<any> | null;
}

/**
 * A loader from a dynamic import of a component module. The chunk is fetched
 * on the first call only; a call after a failure asks for it again.
 */
export function screenLoader(load: () => Promise<{ default: Component<any> }>): ScreenLoader {
	let current: Component<any> | null = null;
	const loader = async () => {
		current ??= (await load()).default;
		return current;
	};
	return Object.defineProperty(loader, 'current', { get: () => current }) as ScreenLoader;
}
