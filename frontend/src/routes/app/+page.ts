import { texts } from '$lib/texts';

// The customer home's texts come with the frame's, not after its first drawing.
export const load = () => texts.load(['app']);
