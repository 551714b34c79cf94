// The default store behind a review session: the notes are items of the
// reviewed block; the server applies the overlay's actions.
import type { ReviewItemsApi } from './items-api';
import type { ReviewTarget } from './notes';
import type { ReviewBackend } from './session.svelte';

export interface ClaudeHandOff {
	claude: NonNullable<ReviewBackend['claude']>;
	claudeOf: NonNullable<ReviewBackend['claudeOf']>;
	watch: NonNullable<ReviewBackend['watch']>;
}

export function itemsReviewBackend(api: ReviewItemsApi, handOff?: ClaudeHandOff): ReviewBackend {
	return {
		create: (data) => api.create(data),
		attach: (id, name, png) => api.attach(id, name, png, 'image/png'),
		act: async (id, action, text) => {
			await api.update(id, { data: { action, text } });
		},
		...handOff
	};
}

export type BackendFactory = (target: ReviewTarget) => ReviewBackend;
