// The window's one review session, wired to the app's texts, the overlay
// script and the block back end.
import { texts } from '$lib/texts';
import { blockReviewBackend } from './block-backend';
import { REVIEW_OVERLAY } from './overlay-text';
import { ReviewSession } from './session.svelte';

export const reviewSession = new ReviewSession({
	overlay: () => REVIEW_OVERLAY,
	lang: () => texts.locale,
	statusLabel: (status) => texts.t.feedback.statuses[status],
	words: () => ({
		ended: texts.t.feedback.ended,
		slow: texts.t.feedback.slow,
		notSaved: texts.t.feedback.notSaved
	}),
	defaultBackend: (target) => blockReviewBackend(target)
});
