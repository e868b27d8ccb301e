import { configure } from '@testing-library/react';

// waitFor and findBy* settle as soon as their condition holds; the bound only
// decides how long a condition that never comes takes to fail. Testing
// Library's default of 1 s was seen to run out on a busy machine while a
// component was still answering its first render.
configure({ asyncUtilTimeout: 15_000 });
