import { texts } from '$lib/texts';

// The console's texts and the customer screens' it shares come with the
// frame's, not after its first drawing.
export const load = () => texts.load(['console', 'app']);
